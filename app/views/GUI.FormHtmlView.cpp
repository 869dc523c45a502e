/*
 * Builds complete HTML pages in the look of the surrounding form and keeps an embedded view's
 * height and accessible text in step with them. ShowBody wraps a body into a page with the form's
 * font, and LoadHtmlPage loads it under the system's light or dark scheme, fits the height and
 * hands out the text. ShowStatusParts takes that path for a first build, then patches single
 * elements by id while the key in StatusKey still matches. LoadPage clears that key, so a status
 * line is rebuilt after another page has taken the view.
 */
#include "app/views/GUI.FormHtmlView.h"

#include <cmath>
#include <cstdlib>

#include "html/dom/Glimmet.Document.h"
#include "platform/rtl/Rtl.Format.h"
#include "platform/rtl/Rtl.Text.h"
#include "platform/widgets/Widgets.ControlFont.h"
#include "platform/widgets/Widgets.Controls.h"

namespace quenvail::app {

bool IsDarkRgb(widgets::TColor rgb) {
    // The weights add up to 1000, so a grey of 127 gives 127000 and is dark, while 128 gives
    // 128000 and is light.
    const int sum = 299 * widgets::Red(rgb) + 587 * widgets::Green(rgb) + 114 * widgets::Blue(rgb);
    return sum < 128000;
}

bool IsDarkColors() { return IsDarkRgb(widgets::ColorToRGB(widgets::clBtnFace)); }

html::TGlimmetColorScheme SystemColorScheme() {
    return IsDarkColors() ? html::TGlimmetColorScheme::pcsDark : html::TGlimmetColorScheme::pcsLight;
}

std::string FontCss(std::string_view faceName, int height, double scale, widgets::TColor textRgb) {
    // Written as a negation so that NaN is caught along with zero and negative scales; the
    // division below needs a positive number.
    if (!(scale > 0)) scale = 1;
    // The default rounding mode rounds halves to even.
    int pixels = static_cast<int>(std::nearbyint(std::abs(static_cast<double>(height)) / scale));
    // A height of 0 is not the only way here: height 1 at scale 2 gives 0.5, which rounds to 0 and
    // becomes 12 too.
    if (pixels == 0) pixels = 12;
    std::string family = "sans-serif";
    if (!faceName.empty() && !rtl::SameText(faceName, "default"))
        family = "\"" + std::string(faceName) + "\",sans-serif";
    return rtl::Format("font:%dpx %s;color:#%.2X%.2X%.2X", pixels, family, widgets::Red(textRgb),
                       widgets::Green(textRgb), widgets::Blue(textRgb));
}

std::string FormFontCss(const html::TGlimmetControlBase& control) {
    const widgets::TControlFont font = widgets::ControlFont(control.Control());
    return FontCss(font.FaceName, font.Height, control.GetScale(), widgets::ColorToRGB(widgets::clBtnText));
}

std::string StandardPage(std::string_view bodyHtml, std::string_view css, std::string_view fontCss) {
    std::string page = "<html><head><style>";
    page += SharedStyleVariables();
    page += css;
    // The body rule follows the caller's CSS, so at equal specificity the form's font and colour
    // win over a body rule in it.
    page += "body{";
    page += fontCss;
    page += "}</style></head><body>";
    page += bodyHtml;
    page += "</body></html>";
    return page;
}

TGlimmetHtmlView::TGlimmetHtmlView() {
    Drawn().SetTabStop(false);
    SetColor(widgets::clDefault);
    Drawn().SetSize(width_, height_);
}

// Until the toolkit has allocated the view its width reads 1: the width asked for stands in.
int TGlimmetHtmlView::LayoutWidth() const { return ClientWidth() > 1 ? ClientWidth() : width_; }

void TGlimmetHtmlView::SetWidth(int width) {
    width_ = width;
    Drawn().SetSize(width_, height_);
}

void TGlimmetHtmlView::SetHeight(int height) {
    height_ = height;
    Drawn().SetSize(width_, height_);
}

bool TGlimmetHtmlView::MouseWheel(widgets::TShiftState, int, int, int) { return true; }

void TGlimmetHtmlView::ShowBody(std::string_view bodyHtml, std::string_view extraCss) {
    LoadHtmlPage(StandardPage(bodyHtml, extraCss, FormFontCss(*this)));
}

void TGlimmetHtmlView::LoadHtmlPage(std::string_view page) {
    LoadPage(page, SystemColorScheme());
    FitHeightToContent();
    DescribePage();
}

void TGlimmetHtmlView::LoadPage(std::string_view page, html::TGlimmetColorScheme scheme) {
    SetColorScheme(scheme);
    LoadHtml(page, "");
    ++PageLoads;
    // Without this the next ShowStatusParts could match the old key and look for its parts in an
    // unrelated page.
    StatusKey.clear();
}

void TGlimmetHtmlView::FitHeightToContent() {
    html::TGlimmetDocument* document = GetDocument();
    if (!document) return;
    const double scale = GetScale();
    // Layout runs in unscaled pixels: width 400 at scale 1.5 is laid out at 267. The height is
    // scaled back and rounded up, so a fraction of a pixel never cuts off the last line.
    document->Render(static_cast<float>(std::lround(LayoutWidth() / scale)));
    SetHeight(static_cast<int>(std::ceil(document->ContentHeight() * scale)));
}

std::string TGlimmetHtmlView::PlainText() const {
    html::TGlimmetDocument* document = GetDocument();
    if (!document) return {};
    // The text is read through the selection, so this call drops whatever the user had selected; a
    // caller that needs that selection must read it first.
    document->SelectAll();
    std::string text = document->GetSelectedText();
    document->ClearSelection();
    return std::string(TrimBlanks(text));
}

void TGlimmetHtmlView::DescribePage() {
    const std::string text = PlainText();
    Drawn().SetAccessibleDescription(text);
    if (TextAsName && text != namedAs_) {
        namedAs_ = text;
        Drawn().SetAccessibleName(text);
    }
}

void TGlimmetHtmlView::ShowStatusParts(std::string_view css, const std::vector<TStatusPart>& parts) {
    // The key holds what an in-place update cannot change: font, text colour, and each part's id,
    // class and link in order. The parts' HTML stays out of it, as that is what gets replaced.
    std::string key = FormFontCss(*this);
    for (const TStatusPart& part : parts) key += "|" + part.Id + " " + part.CssClass + " " + part.Href;

    html::TGlimmetDocument* document = GetDocument();
    if (document && key == StatusKey) {
        bool refit = false, changed = false;
        document->BeginUpdate();
        for (size_t i = 0; i < parts.size(); ++i) {
            const TStatusPart& part = parts[i];
            if (i < PartHtml.size() && part.Html == PartHtml[i]) continue;
            html::TGlimmetElement* element = document->GetElementById(part.Id);
            if (!element) {
                // An empty key marks the update as failed: the loop ends, EndUpdate still runs,
                // and control falls through to the full rebuild.
                StatusKey.clear();
                break;
            }
            document->SetInnerHtml(element, part.Html);
            ++PartUpdates;
            changed = true;
            if (i < PartHtml.size()) PartHtml[i] = part.Html;
            if (!part.KeepsHeight) refit = true;
        }
        document->EndUpdate();
        if (!StatusKey.empty()) {
            if (refit) FitHeightToContent();
            if (changed) {
                Invalidate();
                DescribePage();
            }
            return;
        }
    }

    PartHtml.clear();
    std::string body = "<div class=\"line\">";
    for (const TStatusPart& part : parts) {
        PartHtml.push_back(part.Html);
        const char* tag = part.Href.empty() ? "span" : "a";
        body += std::string("<") + tag + " id=\"" + part.Id + "\" class=\"" + part.CssClass + "\"";
        if (!part.Href.empty()) body += " href=\"" + part.Href + "\"";
        body += ">" + part.Html + "</" + tag + ">";
    }
    body += "</div>";
    ShowBody(body, css);
    // Stored after ShowBody, because the page load inside it clears StatusKey.
    StatusKey = key;
}

}  // namespace quenvail::app
