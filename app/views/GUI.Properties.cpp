// The properties dialog's card, head and icon picker.

#include "app/views/GUI.Properties.h"

#include <algorithm>
#include <cmath>

#include "app/views/GUI.Common.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/i18n/Core.Common.DeviceText.h"
#include "core/i18n/Core.Lang.h"
#include "core/i18n/Orbique.Lang.h"
#include "core/identify/Orbique.Images.h"
#include "core/probe/Core.HtmlText.h"
#include "platform/rtl/Rtl.Text.h"
#include "platform/widgets/Widgets.Clipboard.h"
#include "platform/widgets/Widgets.Pixels.h"
#include "tree/paint/Ramulet.Painting.h"

namespace quenvail::app {

using core::HtmlEscape;

const std::string_view CardCss =
    ".card{border:1px solid var(--plain-bd);border-radius:8px;padding:12px 16px}.head{gap:12px}"
    ".head>img.cls{width:40px;height:40px}.id{flex:1;min-width:0;overflow:hidden;white-space:nowrap}"
    ".title{margin-bottom:0}.sub,.k{opacity:.7}.chip{display:flex;flex:none;align-items:center;gap:5px;"
    "padding:2px 10px;border-radius:10px;background:var(--chip);white-space:nowrap}"
    ".chip svg{width:10px;height:10px}.sep{height:1px;background:var(--plain-bd);margin:10px 0 4px}"
    ".kv{display:flex;align-items:center;padding:4px 0}.k{width:40%;flex:none}"
    ".v{display:flex;align-items:center;gap:6px;min-width:0}.cp{display:flex;color:inherit;opacity:.7}"
    ".cp svg{width:14px;height:14px}";

namespace {

// Classes run from 0 to 8. The picker has one cell more: the tenth stands for no class, kept as
// -1.
constexpr int32_t kClassCount = 9;
constexpr int32_t kCellCount = 10;

// The key is translated and escaped here, while the value goes in as finished HTML: callers escape
// the text in it themselves.
std::string Row(const std::string& key, const std::string& valueHtml) {
    return "<div class=\"kv\"><span class=\"k\">" + HtmlEscape(TranslateText(key)) + "</span><span class=\"v\">" +
           valueHtml + "</span></div>";
}

std::string CopyLink(std::string_view link) {
    return "<a class=\"cp\" href=\"" + std::string(link) + "\">" + CachedResourceText("COPY_SVG") + "</a>";
}

}  // namespace

std::string BuildDeviceHead(int32_t classIndex, std::string_view title, std::string_view subtitle, bool known) {
    // An index outside 0 to 8, such as the -1 of a device without a chosen class, shows the last
    // picture, 8.
    if (classIndex < 0 || classIndex >= kClassCount) classIndex = kClassCount - 1;
    const std::string chip =
        known ? CachedResourceText("STATUS_KNOWN_SVG") + HtmlEscape(TranslateText("Known Device"))
              : CachedResourceText("STATUS_UNKNOWN_SVG") + HtmlEscape(TranslateText("Unknown Device"));
    // The dark look's picture has light ink, which stands out against its dark card.
    std::string head = "<div class=\"head\"><img class=\"cls\" src=\"@DEVICE_CLASS_" + std::to_string(classIndex) +
                       (IsDarkColors() ? "_DARK" : "") + "_SVG\" alt=\"\"><div class=\"id\"><div class=\"title\">" +
                       HtmlEscape(title) + "</div>";
    if (!subtitle.empty()) head += "<div class=\"sub\">" + HtmlEscape(subtitle) + "</div>";
    head += "</div><span class=\"chip\">" + chip + "</span></div>";
    return head;
}

std::string CardTitle(const TDeviceCard& card) {
    if (!card.DeviceName.empty()) return card.DeviceName;
    if (!card.IPText.empty()) return card.IPText;
    return card.MACText;
}

std::string BuildCardHtml(const TDeviceCard& card, int32_t iconIndex, bool known) {
    std::string rows;
    // The copy links carry no address themselves; hvCardAnchorClick recognises them and copies the
    // text from card_.
    if (!card.IPText.empty()) rows += Row("IP address", HtmlEscape(card.IPText) + CopyLink(CopyIpLink));
    rows += Row("MAC address", HtmlEscape(card.MACText) + CopyLink(CopyMacLink));
    if (!card.WebURL.empty()) {
        const std::string url = HtmlEscape(card.WebURL);
        rows += Row("Web page", "<a href=\"" + url + "\">" + url + "</a>");
    }
    rows += Row("First Seen", HtmlEscape(core::FormatRelativeDate(card.FirstSeen)));
    rows += Row("Last Seen", HtmlEscape(core::FormatRelativeDate(card.LastSeen)));
    return "<div class=\"card\">" + BuildDeviceHead(iconIndex, CardTitle(card), card.Subtitle, known) +
           "<div class=\"sep\"></div>" + rows + "</div>";
}

html::TGlimmetWebColor MakeWebColorFromColor(widgets::TColor color, uint8_t alpha) {
    return tree::GlimmetColorOf(color, alpha);
}

// In a box 560 wide a cell is 56, so x = 130 gives 130 * 10 / 560 = 2.3, cell 2; x = 600 gives
// 10.7 and is held at 9.
int32_t IconCellAt(float x, float boxWidth) {
    // Written as negations so that NaN ends here too, along with a box that has no width yet,
    // which would otherwise be divided by.
    if (!(boxWidth > 0) || !(x > 0)) return 0;
    const double cell = std::floor(static_cast<double>(x) * kCellCount / boxWidth);
    // Compared as a double before the cast, since converting a value too large for int32_t is
    // undefined.
    return cell >= kCellCount - 1 ? kCellCount - 1 : static_cast<int32_t>(cell);
}

// Sizes are searched in order, so CategoryIconSizes has to be ascending for the first match to be
// the smallest that suffices. A scale of 1.25 asks for 20 pixels; beyond the largest size the last
// one is taken and stretched when drawn.
int32_t IconPixelSize(float scale) {
    const double wanted = std::ceil(16.0 * static_cast<double>(scale));
    for (const int32_t size : core::CategoryIconSizes)
        if (size >= wanted) return size;
    return core::CategoryIconSizes.back();
}

bool OpenCardLink(const std::string& url) {
    // A device's web page address is what the device announced: only web addresses go to
    // the system's handler, never a local file or another program's scheme.
    const size_t colon = url.find(':');
    // "device.local/admin" has no colon and is refused here; "printer:8080" gives "printer" as its
    // scheme and is refused below.
    if (colon == std::string::npos) return false;
    const std::string_view scheme(url.data(), colon);
    if (!rtl::SameText(scheme, "http") && !rtl::SameText(scheme, "https")) return false;
    return OpenWithDesktop(url);
}

// ---- The dialog ---------------------------------------------------------------------------

TfmProperties::TfmProperties(widgets::TComponent* owner, const net::THWAddr& mac, std::string macText,
                             std::string vendor, rtl::TDateTime firstSeen, rtl::TDateTime lastSeen)
    : TfmProperties(owner, mac, {}, std::move(macText), std::move(vendor), {}, firstSeen, lastSeen, {}) {}

// card_ is filled before the controls exist because BuildCard reads it, and BuildCard runs last
// because it needs the view and the check box that CreateControls makes.
TfmProperties::TfmProperties(widgets::TComponent* owner, const net::THWAddr& mac, std::string ipText,
                             std::string macText, std::string vendor, std::string deviceName,
                             rtl::TDateTime firstSeen, rtl::TDateTime lastSeen, std::string webUrl)
    : TfmBaseDialog(owner), mac_(mac) {
    card_.IPText = std::move(ipText);
    card_.MACText = std::move(macText);
    card_.Subtitle = std::move(vendor);
    card_.DeviceName = std::move(deviceName);
    card_.WebURL = std::move(webUrl);
    card_.FirstSeen = firstSeen;
    card_.LastSeen = lastSeen;
    CreateControls();
    BuildCard();
}

TfmProperties::~TfmProperties() { ReleaseIcons(); }

void TfmProperties::CreateControls() {
    SetName("fmProperties");
    SetCaption(TranslateText("Properties"));
    SetBorderWidth(15);
    SetSize(600, 507);

    hvCard = std::make_unique<TGlimmetHtmlView>();
    hvCard->Control().Name = "hvCard";
    // The designed card: the form's designed height holds a card this tall.
    hvCard->SetWidth(570);
    hvCard->SetHeight(200);
    // Laid out again at the width the form gives it (the wrapping may change the height).
    hvCard->OnResize = [this](html::TGlimmetControlBase&) {
        // BuildCard may resize the form and so bring this handler back; with the width noted
        // before the rebuild, the nested call returns at once.
        if (hvCard->ClientWidth() == cardWidth_) return;
        cardWidth_ = hvCard->ClientWidth();
        BuildCard();
    };
    hvCard->SetOnAnchorClick([this](html::TGlimmetControlBase*, html::TGlimmetElement*, const std::string& url) {
        hvCardAnchorClick(url);
    });
    Client().Insert(hvCard->Control());

    gbComment = &Client().Add<widgets::TGroupBox>(TranslateText("Comment"));
    gbComment->Name = "gbComment";
    gbComment->SetExpand(true);
    gbComment->SetBorderSpacing(4);
    mmComment = &gbComment->Add<widgets::TMemo>();
    mmComment->Name = "mmComment";
    mmComment->SetWantReturns(false);
    mmComment->SetWordWrap(true);
    mmComment->SetExpand(true);
    mmComment->SetAccessibleName(gbComment->Caption());

    pbIcons = std::make_unique<html::TGlimmetPaintBox>();
    pbIcons->Control().Name = "pbIcons";
    pbIcons->Drawn().SetSize(560, 32);
    pbIcons->SetColor(widgets::clDefault);
    pbIcons->OnPaint = [this](html::TGlimmetPaintBox&, html::TGlimmetDrawingCanvas& canvas) { pbIconsPaint(canvas); };
    pbIcons->OnMouseDown = [this](html::TGlimmetControlBase&, widgets::TMouseButton, widgets::TShiftState, int x,
                                  int y) { pbIconsMouseDown(x, y); };
    pbIcons->OnMouseMove = [this](html::TGlimmetControlBase&, widgets::TShiftState, int x, int y) {
        pbIconsMouseMove(x, y);
    };
    gbComment->Insert(pbIcons->Control());

    cbKnownDevice = &gbComment->Add<widgets::TCheckBox>(TranslateText("I recognise this computer or device"));
    cbKnownDevice->Name = "cbKnownDevice";
    cbKnownDevice->OnChange = [this] { cbKnownDeviceChange(); };

    auto& buttons = Client().Add<widgets::TPanel>(widgets::TOrientation::Horizontal);
    buttons.SetBorderSpacing(4);
    btActivity = &buttons.Add<widgets::TButton>(TranslateText("Activity"));
    btActivity->Name = "btActivity";
    btActivity->OnClick = [this] { btActivityClick(); };
    // The gap pushes what follows to the right; the row itself keeps its height.
    auto& gap = buttons.Add<widgets::TPanel>();
    gap.SetExpand(true);
    buttons.SetExpand(false);
    btOK = &buttons.Add<widgets::TButton>(TranslateText("OK"), widgets::mrOk);
    btOK->Name = "btOK";
}

void TfmProperties::BuildCard() {
    // Taken before ShowBody, so that the difference afterwards is the card's own change. With 200
    // before and 230 after, a form 507 high becomes 537.
    const int before = hvCard->RequestedHeight();
    hvCard->ShowBody(BuildCardHtml(card_, iconIndex_, cbKnownDevice->Checked()),
                     GetSharedCss() + std::string(CardCss));
    // The form grows or shrinks with the card, so the card always shows whole.
    const int change = hvCard->RequestedHeight() - before;
    if (change != 0) SetSize(Width(), std::max(1, Height() + change));
}

// The index is shown twice, by the picker's frame and by the picture in the card's head, so both
// are renewed. Values outside 0 to 8 are stored as they are.
void TfmProperties::SetIconIndex(int32_t index) {
    if (index == iconIndex_) return;
    iconIndex_ = index;
    pbIcons->Invalidate();
    BuildCard();
}

void TfmProperties::ShowEntry(const core::TDeviceItem& entry) {
    cbKnownDevice->SetChecked(entry.Known);
    mmComment->SetText(entry.Info);
    // An index no cell stands for, say 20, is kept: the head shows class 8 and the picker frames
    // its last cell, but it equals the one in shown_, so ApplyEdits does not write it.
    SetIconIndex(entry.ImageIndex);
    // As the controls hold them, so that an untouched control never counts as an edit.
    shown_ = {cbKnownDevice->Checked(), mmComment->Text(), iconIndex_};
}

bool TfmProperties::Edited() const {
    return cbKnownDevice->Checked() != shown_.Known || mmComment->Text() != shown_.Info ||
           iconIndex_ != shown_.ImageIndex;
}

// Compares with what was shown, not with the entry, and writes just the fields the user changed.
// If the user merely ticked the box, a comment the entry was given elsewhere in the meantime
// stays.
void TfmProperties::ApplyEdits(core::TDeviceItem& entry) const {
    if (cbKnownDevice->Checked() != shown_.Known) entry.Known = cbKnownDevice->Checked();
    if (mmComment->Text() != shown_.Info) entry.Info = mmComment->Text();
    if (iconIndex_ != shown_.ImageIndex) entry.ImageIndex = iconIndex_;
}

void TfmProperties::btActivityClick() {
    if (OnShowActivity) OnShowActivity(*this);
}

void TfmProperties::cbKnownDeviceChange() { BuildCard(); }

void TfmProperties::hvCardAnchorClick(const std::string& url) {
    if (url == CopyIpLink)
        widgets::Clipboard().SetAsText(card_.IPText);
    else if (url == CopyMacLink)
        widgets::Clipboard().SetAsText(card_.MACText);
    else
        OpenCardLink(url);
}

void TfmProperties::pbIconsMouseDown(int x, int /*y*/) {
    const int32_t cell = IconCellAt(static_cast<float>(x), static_cast<float>(pbIcons->ClientWidth()));
    SetIconIndex(cell < kClassCount ? cell : -1);
}

void TfmProperties::pbIconsMouseMove(int x, int /*y*/) {
    const int32_t cell = IconCellAt(static_cast<float>(x), static_cast<float>(pbIcons->ClientWidth()));
    std::string hint;
    // Without either language object the hint is empty, as it is over the last cell, and the one
    // left from an earlier cell is cleared.
    if (cell < kClassCount && core::DeviceClassLang != nullptr && core::Lang != nullptr)
        hint = core::DeviceClassLang->Text(core::Lang->LanguageName(), core::CategoryNames[static_cast<size_t>(cell)]);
    if (hint != pbIcons->Control().Hint()) pbIcons->Control().SetHint(hint);
}

void TfmProperties::LoadIcons(html::TGlimmetDrawingCanvas& canvas) {
    const float scale = canvas.Scale > 0 ? canvas.Scale : pbIcons->GetScale();
    const int32_t size = IconPixelSize(scale);
    // Reached at each paint, so the pictures are kept while size and canvas stay the same. The
    // handles belong to the canvas that made them, so a new canvas means loading afresh. After
    // ReleaseIcons the size is 0, which matches no real size.
    if (size == iconSize_ && canvas.Target == iconCanvas_) return;
    // Must come before iconCanvas_ is replaced: the old handles are freed on the canvas that
    // created them.
    ReleaseIcons();
    iconCanvas_ = canvas.Target;
    iconSize_ = size;
    for (int32_t i = 0; i < kClassCount; ++i) {
        const widgets::TImagePixels pixels =
            widgets::LoadPngResource(core::GetCategoryImageName(i, size, IsDarkColors()));
        // A missing picture leaves its handle 0 and the cell blank; the others keep their places.
        if (pixels.Empty()) continue;
        iconImages_[i] = iconCanvas_->CreateImageFromPixels(pixels.Width, pixels.Height, pixels.Bytes().data(),
                                                            pixels.Width * 4);
    }
}

// Zeroing the handles and the size makes a second call free nothing and the next LoadIcons load
// again.
void TfmProperties::ReleaseIcons() {
    for (html::TGlimmetImageHandle& image : iconImages_) {
        if (image != 0 && iconCanvas_ != nullptr) iconCanvas_->FreeImage(image);
        image = 0;
    }
    iconCanvas_ = nullptr;
    iconSize_ = 0;
}

void TfmProperties::pbIconsPaint(html::TGlimmetDrawingCanvas& canvas) {
    if (canvas.Target == nullptr) return;
    LoadIcons(canvas);
    const float width = canvas.Width, height = canvas.Height;
    const float cell = width / kCellCount;
    // Drawn at 16 units whatever size was loaded, and centred: with cells of 56 and a height of
    // 32, icon 2 starts at 112 + 20 = 132 across and 8 down.
    for (int32_t i = 0; i < kClassCount; ++i)
        if (iconImages_[i] != 0)
            canvas.DrawImage(iconImages_[i], i * cell + (cell - 16) / 2, (height - 16) / 2, 16, 16);
    // The half unit puts the one-wide line on whole pixels at scale 1. In a box 560 wide, index 3
    // is framed from 168.5 and -1 from 504.5, the last cell.
    const float frameX = iconIndex_ >= 0 && iconIndex_ < kClassCount ? cell * iconIndex_ + 0.5f : width - cell + 0.5f;
    canvas.SaveState();
    canvas.SetOutlinePen(MakeWebColorFromColor(IconFrameColor, 255), html::TGlimmetPenStyle::psSolid, 1);
    canvas.RoundRect(frameX, 0.5f, cell - 1, height - 1, 4);
    canvas.RestoreState();
}

}  // namespace quenvail::app
