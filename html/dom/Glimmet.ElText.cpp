/*
 * Measures and paints the leaf runs of the element tree. A run gets its text and the break classes
 * of its two ends when it is built, and IsGluedTo compares those classes between neighbours.
 * ComputeStyles copies the parent's text properties, makes the display text from them and measures
 * that text, in this order, because each step reads what the one before it left. GetContentSize
 * hands out the stored size without measuring again. Draw paints the same display text with the
 * parent's font and colour, with the selection fill below it and the decoration lines after it.
 */
#include "html/dom/Glimmet.ElText.h"

#include <algorithm>
#include <utility>

#include "html/base/Glimmet.Container.h"
#include "html/base/Glimmet.Utf8.h"
#include "html/css/Glimmet.CssKeywords.h"
#include "html/dom/Glimmet.DecorationLines.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

// Break class 1 breaks on either side; class 2 (Hangul) keeps words together.
constexpr uint8_t kBreakAnywhere = 1;
constexpr uint8_t kBreakHangul = 2;

// Builds the result in one pass, so inserted text is not searched again. An empty search text must
// not be passed: the position would never advance and the loop would not end. When nothing
// matches, the text stays untouched and the result is false.
bool ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (text.find(from) == std::string::npos) return false;
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0;;) {
        const size_t found = text.find(from, pos);
        if (found == std::string::npos) {
            out.append(text, pos, std::string::npos);
            break;
        }
        out.append(text, pos, found - pos);
        out += to;
        pos = found + from.size();
    }
    text = std::move(out);
    return true;
}

}  // namespace

TGlimmetWebColor SelectionFillColor() { return MakeWebColor(51, 153, 255, 102); }

TGlimmetElText::TGlimmetElText(TGlimmetDocument* document, std::string_view text)
    : TGlimmetElement(document, TGlimmetDisplay::InlineText), text_(text) {
    // Positions given to the UTF-8 helpers count from 1: the first character is at 1 and the end
    // of a three-byte text at 4, from where one step back reaches the last character. An empty
    // text keeps break class 0 at both ends.
    int64_t pos = 1;
    if (!text_.empty()) firstBreakClass_ = LineBreakClass(DecodeUtf8(text_, pos));
    pos = static_cast<int64_t>(text_.size()) + 1;
    StepBackUtf8(text_, pos);
    if (!text_.empty()) lastBreakClass_ = LineBreakClass(DecodeUtf8(text_, pos));
}

// Copies a chosen set only. Colour, display and decoration are not in it, which is why Draw reads
// them from the parent's record. ComputeStyles may share the result between runs, so this must
// depend on nothing but the run's old record and the parent's.
void TGlimmetElText::CopyParentStyle(const TGlimmetCssProperties& from) {
    TGlimmetCssProperties& css = WritableCss();
    css.lineHeight = from.lineHeight;
    css.lineHeightPx = from.lineHeightPx;
    css.font = from.font;
    css.fontMetrics = from.fontMetrics;
    css.whiteSpace = from.whiteSpace;
    css.overflowWrap = from.overflowWrap;
    css.textTransform = from.textTransform;
    css.userSelect = from.userSelect;
    css.SetFontSize(from.GetFontSize());
    // Only a relative parent passes its position and offsets on. Under any other kind the run
    // becomes static, so that it is not positioned a second time on its own.
    if (from.position == TGlimmetPositionKind::Relative) {
        css.position = TGlimmetPositionKind::Relative;
        css.offsets = from.offsets;
    } else {
        css.position = TGlimmetPositionKind::Static;
    }
}

void TGlimmetElText::ComputeStyles(bool) {
    const TGlimmetElement* parent = Parent();
    if (!parent) return;
    // The runs of a whole-tree pass that start from one record take one copy of one parent record.
    TGlimmetStyleSharing* sharing =
        Document() && Document()->StyleSharing().InPass() ? &Document()->StyleSharing() : nullptr;
    // Sharing is tried only while another holder still uses the run's record; a record held by
    // this run alone has no other run starting from it.
    if (sharing && CssRecord().use_count() > 1) {
        const TGlimmetStyleSharing::TKey key{parent->CssRecord().get(), CssRecord().get(), 0, true, false};
        if (TGlimmetCssRecord shared = sharing->Find(key, nullptr)) {
            SetCssRecord(std::move(shared));
        } else {
            // The key holds plain addresses, so the records behind them are handed to Add as well.
            // The old one must be taken before CopyParentStyle, which can leave the run with a
            // different record.
            TGlimmetCssRecord before = CssRecord();
            CopyParentStyle(parent->Css());
            sharing->Add(key, nullptr, CssRecord(), parent->CssRecord(), std::move(before));
        }
    } else {
        CopyParentStyle(parent->Css());
    }
    const TGlimmetCssProperties& css = std::as_const(*this).Css();

    // Under a parent that is not an HTML tag the container stays null: the text is then not
    // transformed and its width stays 0, though the height still comes from the font.
    TGlimmetContainer* container = parent->IsHtmlTag() ? ContainerOf(this) : nullptr;
    MakeDisplayText(container);

    runWidth_ = 0;
    runHeight_ = 0;
    // A kept line feed has no size of its own, so it stays 0 by 0.
    if (!IsBreak() && css.font) {
        runHeight_ = css.fontMetrics.lineHeight;
        const std::string& shown = useDisplayText_ ? displayText_ : text_;
        if (!shown.empty() && container) runWidth_ = container->TextWidth(shown, css.font);
    }
    fontReady_ = css.fontMetrics.filled;
}

void TGlimmetElText::MakeDisplayText(TGlimmetContainer* container) {
    const TGlimmetCssProperties& css = std::as_const(*this).Css();
    useDisplayText_ = false;
    // The transform comes first, so that the tab and line-feed rules below work on its result.
    // Without a container the text is still copied, but unchanged.
    if (css.textTransform != kTextTransformNone) {
        displayText_ = text_;
        if (container) container->TransformText(displayText_, css.textTransform);
        useDisplayText_ = true;
    }
    // A whole collapsible run shows as one space: a line feed followed by four spaces is measured
    // and painted as a single blank.
    if (IsCollapsibleSpace()) {
        // assign(count, char): gcc 12 at -O2 warns falsely (-Wrestrict) on assigning a literal.
        displayText_.assign(1, ' ');
        useDisplayText_ = true;
        return;
    }
    // A text that no rule below changes is shown as it is, without a copy.
    const std::string_view dropped = css.whiteSpace == kWhiteSpaceNormal ? "\t\n\r" : "\t";
    if (!useDisplayText_ && text_.find_first_of(dropped) == std::string::npos) return;
    if (!useDisplayText_) displayText_ = text_;
    // A tab becomes four spaces under every white-space value, while line feeds and carriage
    // returns go only under normal. So "a", tab, "b", line feed becomes "a    b" under normal and
    // keeps its line feed under pre.
    if (ReplaceAll(displayText_, "\t", "    ")) useDisplayText_ = true;
    if (css.whiteSpace == kWhiteSpaceNormal) {
        if (ReplaceAll(displayText_, "\n", "")) useDisplayText_ = true;
        if (ReplaceAll(displayText_, "\r", "")) useDisplayText_ = true;
    }
}

// A null or non-text neighbour fails the cast and gives false. With Hangul as 2 and break-anywhere
// as 1, the pair 0 and 2 is glued, 0 and 0 is not, and 1 and 2 is not, because the break-anywhere
// test comes first.
bool TGlimmetElText::IsGluedTo(const TGlimmetElement* previous) const {
    const auto* run = dynamic_cast<const TGlimmetElText*>(previous);
    if (!run || IsWhiteSpace() || run->IsWhiteSpace()) return false;
    if (firstBreakClass_ == kBreakAnywhere || run->lastBreakClass_ == kBreakAnywhere) return false;
    return firstBreakClass_ == kBreakHangul || run->lastBreakClass_ == kBreakHangul;
}

bool TGlimmetElText::OnLButtonDown() { return Parent() && Parent()->OnLButtonDown(); }
bool TGlimmetElText::OnLButtonUp(bool isClick) { return Parent() && Parent()->OnLButtonUp(isClick); }
bool TGlimmetElText::OnClick() { return Parent() && Parent()->OnClick(); }

void TGlimmetElText::GetContentSize(TGlimmetSize& size, float) {
    size.width = runWidth_;
    size.height = runHeight_;
}

void TGlimmetElText::Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
                          TGlimmetRenderItem* item) {
    if (IsCollapsibleSpace() && !fontReady_) return;
    if (!item) return;
    TGlimmetPosition box = item->GetPlacement();
    box.x += x;
    box.y += y;
    // Rounded before the clip test and the painting, so that the fill, the text and the lines all
    // start from the same box.
    box.Round();
    const bool hasClip = clip.width > 0 || clip.height > 0;
    if (hasClip && !TGlimmetPosition::Intersects(box, clip)) return;
    const TGlimmetElement* parent = Parent();
    TGlimmetContainer* container = ContainerOf(this);
    if (!parent || !parent->Css().font || !container) return;
    const TGlimmetCssProperties& from = parent->Css();
    const std::string text = GetDisplayText();
    // The fill must be painted before the text, or it would tint the glyphs.
    DrawSelection(target, *container, text, from.font, box);
    container->DrawText(target, text, from.font, from.color, box);
    DrawDecoration(target, *container, from, box);
}

void TGlimmetElText::DrawSelection(TGlimmetPaintTarget target, TGlimmetContainer& container, const std::string& text,
                                   TGlimmetFont font, const TGlimmetPosition& box) {
    int32_t start = 0;
    int32_t end = 0;
    if (IsWhiteSpace() || !Document() || !Document()->GetSelectionRange(this, start, end)) return;
    const auto length = static_cast<int32_t>(text.size());
    TGlimmetPosition fill = box;
    // A run selected as a whole fills its box without measuring. Otherwise both edges come from
    // prefix widths: for bytes 2 to 5 of 8, the fill starts after the width of the first 2 bytes
    // and ends after that of the first 5. The clamp keeps an offset beyond the display text within
    // its length.
    if (start > 0 || end < length) {
        const auto prefix = [&](int32_t bytes) {
            return container.TextWidth(std::string_view(text).substr(0, static_cast<size_t>(std::clamp(bytes, 0, length))),
                                       font);
        };
        const float w0 = start > 0 ? prefix(start) : 0;
        const float w1 = prefix(end);
        fill.x = box.x + w0;
        fill.width = w1 - w0;
    }
    container.FillRect(target, fill, SelectionFillColor());
}

void TGlimmetElText::DrawDecoration(TGlimmetPaintTarget target, TGlimmetContainer& container,
                                    const TGlimmetCssProperties& parent, const TGlimmetPosition& box) {
    // An inline parent's own box draws the lines across all its runs.
    if (parent.display == TGlimmetDisplay::Inline || parent.textDecorationLine == 0) return;
    DrawDecorationLines(target, container, parent, box.x, box.x + box.width, box.y);
}

// Only the three control characters are escaped; quotes and backslashes inside the text come out
// as they are.
std::string TGlimmetElText::DumpRun(std::string_view word) const {
    std::string out(word);
    out += ": \"";
    for (const char c : text_) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    out += '"';
    return out;
}

std::string TGlimmetElText::DumpText() const { return DumpRun("text"); }

bool TGlimmetElSpace::IsCollapsibleSpace() const {
    const uint8_t ws = Css().whiteSpace;
    return ws == kWhiteSpaceNormal || ws == kWhiteSpaceNowrap || ws == kWhiteSpacePreLine;
}

// A lone line feed under pre-line is both a break and a collapsible space: its display text is one
// blank, yet ComputeStyles leaves its size at 0. Two line feeds in one run are not a break.
bool TGlimmetElSpace::IsBreak() const {
    const uint8_t ws = Css().whiteSpace;
    return (ws == kWhiteSpacePre || ws == kWhiteSpacePreLine || ws == kWhiteSpacePreWrap) && Text() == "\n";
}

}  // namespace quenvail::html
