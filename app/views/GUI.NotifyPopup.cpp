/*
 * Builds a stay-on-top dialog from an HTML headline, a two-column list and a row with Help and OK.
 * The rows live in devicePairs_; the tree is given just a row count and asks for a cell's text by
 * node index. That count is taken when the window is shown, so devices are added before Show. OK,
 * and Enter pressed in the list, both end in Close, whose handler runs OnCloseNotify and has the
 * window free itself.
 */
#include "app/views/GUI.NotifyPopup.h"

#include "app/GUI.DeviceImages.h"
#include "core/i18n/Core.Lang.h"
#include "platform/rtl/Rtl.Text.h"
#include "app/views/GUI.Common.h"
#include "platform/widgets/Widgets.Placement.h"

namespace quenvail::app {

namespace {

constexpr int kButtonMinWidth = 110;
constexpr int kListSpacing = 15;

}  // namespace

std::string ManualIdentifyPage(std::string_view manualAddress) {
    // The address comes from the settings: anything but a web page over TLS (a local file,
    // another program's scheme, plain http) is not handed to the system's opener.
    constexpr std::string_view kScheme = "https://";
    if (manualAddress.size() <= kScheme.size() || !rtl::SameText(manualAddress.substr(0, kScheme.size()), kScheme))
        return {};
    const std::string_view page = manualAddress.substr(0, manualAddress.find('#'));
    if (page.size() == kScheme.size()) return {};  // no host
    const char hostStart = page[kScheme.size()];
    if (hostStart == '/' || hostStart == '?') return {};
    // Bytes are compared unsigned: where char is signed, the bytes of UTF-8 text from 0x80 up
    // would be negative and count as control characters.
    for (const char c : page)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return {};
    return std::string(page) + "#identify";
}

std::string NotifyTitleCss() {
    return GetSharedCss() + ".head{gap:12px}.head>img{width:40px;height:40px}.title{margin-bottom:0}";
}

// The HTML goes in as given, so the caller escapes it; SetTitle does so through FormatHtml. The
// class names are those NotifyTitleCss styles.
std::string NotifyTitleBody(std::string_view titleHtml) {
    return "<div class=\"head\"><img src=\"@ICON_COLOR_SVG\" alt=\"\"><div class=\"title\">" + std::string(titleHtml) +
           "</div></div>";
}

TfmNotifyPopup::TfmNotifyPopup(widgets::TComponent* owner) : widgets::TForm(owner) {
    SetName("fmNotifyPopup");
    SetCaption("Quenvail");
    SetSize(550, 300);
    SetBorderStyle(widgets::TFormBorderStyle::bsDialog);
    SetBorderWidth(15);
    SetFormStyle(widgets::TFormStyle::fsStayOnTop);
    SetPosition(widgets::TPosition::poScreenCenter);

    hvTitle_ = std::make_unique<TGlimmetHtmlView>();
    hvTitle_->Control().Name = "hvTitle";
    // The window's 550 less its border of 15 on either side.
    hvTitle_->SetWidth(520);
    hvTitle_->SetHeight(40);
    hvTitle_->Control().SetExpand(true, false);  // its height is the headline's
    // A headline set before the window is laid out was fitted to the width asked for; it is
    // fitted again once the real width is known.
    hvTitle_->OnResize = [this, fittedWidth = 0](html::TGlimmetControlBase&) mutable {
        // Fitting the height can raise OnResize again; an unchanged width ends that at once.
        // Starting from 0 makes the first real width count as a change.
        if (hvTitle_->ClientWidth() == fittedWidth) return;
        fittedWidth = hvTitle_->ClientWidth();
        hvTitle_->FitHeightToContent();
    };
    Client().Insert(hvTitle_->Control());
    BuildList();
    BuildButtons();

    OnShow = [this](widgets::TForm&) { FormShow(); };
    // The list takes every key it gets; Enter there presses the default button, as it does
    // elsewhere in a dialog.
    SetKeyPreview(true);
    OnKeyDown = [this](widgets::TForm&, widgets::TKeyEvent& key) {
        if (!widgets::IsEnterKey(key) || !host_.IsFocused()) return;
        key.Handled = true;
        btOK_->Click();
    };
    // The window frees itself; whoever made it keeps no pointer past its close.
    OnClose = [this](widgets::TForm&, widgets::TCloseAction& action) {
        action = widgets::TCloseAction::caFree;
        if (!OnCloseNotify) return;
        // Moved to a local and cleared before the call, so a second close finds nothing to run and
        // the callback may set OnCloseNotify anew. The explicit null is needed because a
        // moved-from std::function is left in an unspecified state.
        const std::function<void()> notify = std::move(OnCloseNotify);
        OnCloseNotify = nullptr;
        notify();
    };
}

TfmNotifyPopup::~TfmNotifyPopup() = default;

void TfmNotifyPopup::BuildList() {
    host_.Attach(&stMainView_);
    host_.SetTable(&table_);
    host_.OnPopupMenu = [rowTree = &stMainView_](tree::TPopupMenuHandle menu, tree::TTreePoint at) {
        if (widgets::TPopupMenu* shown = rowTree->MenuOfHandle(menu)) shown->Popup(at.X, at.Y);
    };
    widgets::TControl& list = host_.Control().Control();
    list.Name = "stMainView";
    list.SetExpand(true);
    widgets::SetMargins(list, 0, kListSpacing, 0, kListSpacing);
    host_.Control().SetAccessibleName(core::Translate("Devices"));
    Client().Insert(list);

    tree::TRamulTreeColumns& columns = stMainView_.Header().Columns();
    // The order gives the column indexes OnGetText goes by: 0 for the IP address, 1 for the MAC
    // address.
    for (const std::string& caption : {core::Translate("IP address"), core::Translate("MAC address")}) {
        tree::TRamulTreeColumn& column = columns.Add();
        column.SetText(caption);
        column.SetWidth(200);
    }
    stMainView_.Header().SetMainColumn(0);
    stMainView_.SetShowHint(true);
    stMainView_.SetOwnerForm(this);
    stMainView_.SetCaption(Caption());
    stMainView_.SetupTree({TCommonTreeOption::ctoCopy, TCommonTreeOption::ctoSave, TCommonTreeOption::ctoMultiSelect,
                           TCommonTreeOption::ctoHeader});

    stMainView_.OnGetText = [this](tree::TBaseRamulTree*, tree::PRamulNode node, tree::TColumnIndex column,
                                   tree::TRSTTextType, std::string& text) {
        text.clear();
        if (node->Index >= devicePairs_.size()) return;
        const TDevicePair& pair = devicePairs_[node->Index];
        if (column == 0) text = pair.Ip;
        if (column == 1) text = pair.Mac;
    };
    stMainView_.OnGetImageIndex = [](tree::TBaseRamulTree*, tree::PRamulNode, tree::TRTImageKind kind,
                                     tree::TColumnIndex column, bool&, int32_t& imageIndex) {
        const bool picture = kind == tree::TRTImageKind::ikNormal || kind == tree::TRTImageKind::ikSelected;
        // A negative column counts as the first one. For other image kinds and for the MAC column
        // the index stays as the tree passed it.
        if (picture && column <= 0) imageIndex = static_cast<int32_t>(TDeviceImage::diUnknown);
    };
}

void TfmNotifyPopup::BuildButtons() {
    auto& row = Client().Add<widgets::TPanel>(widgets::TOrientation::Horizontal);
    btHelp_ = &row.Add<widgets::TButton>(core::Translate("Help"));
    btHelp_->Name = "btHelp";
    btHelp_->OnClick = [this] { HelpButtonClick(); };
    row.Add<widgets::TPanel>().SetExpand(true, false);  // keeps Help left and OK right
    btOK_ = &row.Add<widgets::TButton>(core::Translate("OK"));
    btOK_->Name = "btOK";
    btOK_->SetDefault(true);
    btOK_->SetCancel(true);
    btOK_->OnClick = [this] { OKButtonClick(); };
    for (widgets::TButton* button : {btHelp_, btOK_}) widgets::SetMinSize(*button, kButtonMinWidth, -1);
}

void TfmNotifyPopup::ShowTitleHtml(std::string_view titleHtml) {
    hvTitle_->ShowBody(NotifyTitleBody(titleHtml), NotifyTitleCss());
}

void TfmNotifyPopup::AddDevice(const std::string& ip, const std::string& mac) {
    for (TDevicePair& pair : devicePairs_) {
        // Compared as text, so the same address in another letter case or with other separators
        // gets a row of its own.
        if (pair.Mac == mac) {
            pair.Ip = ip;
            return;
        }
    }
    // Mac comes first in TDevicePair, while this method takes ip first; both are strings, so a
    // swap would still compile.
    devicePairs_.push_back({mac, ip});
}

void TfmNotifyPopup::SetDeviceImages(widgets::TCustomImageList* images) { stMainView_.SetImages(images); }

void TfmNotifyPopup::SetManualAddress(const std::string& address) { manualAddress_ = address; }

void TfmNotifyPopup::FormShow() {
    stMainView_.SetRootNodeCount(static_cast<uint32_t>(devicePairs_.size()));
    table_.Invalidate();
}

void TfmNotifyPopup::OKButtonClick() { Close(); }

bool TfmNotifyPopup::HelpButtonClick() {
    const std::string page = ManualIdentifyPage(manualAddress_);
    if (page.empty()) {
        // Help stays offered: without a usable manual address it says so.
        ShowInfo(core::Translate("The address of this page is not configured"));
        return false;
    }
    return OpenWithDesktop(page);
}

}  // namespace quenvail::app
