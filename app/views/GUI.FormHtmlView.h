#pragma once
// The HTML view the application's windows embed, over the engine's view control: no border,
// out of the tab order, the form's colour, the form's font and text colour in every page,
// light or dark colours by the system colours, its height fitted to the content, a status
// line of parts updated in place, and the page's plain text as its accessible description
// (what assistive tools and tests read).
//
// Pages are built in code: only "@NAME" program resources and "#name" pictures registered
// with AddImage load; the view is given no fetch handler and no resource folder, so nothing
// a page names is read from the network or the file system.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/views/GUI.SharedStyle.h"
#include "html/controls/Glimmet.HtmlView.h"

namespace quenvail::app {

// Whether a button face of that colour (0x00BBGGRR) is dark: 299 R + 587 G + 114 B below
// 128000.
[[nodiscard]] bool IsDarkRgb(widgets::TColor rgb);
// Whether the system button face is dark now (it follows the dark palette).
[[nodiscard]] bool IsDarkColors();
[[nodiscard]] html::TGlimmetColorScheme SystemColorScheme();

// "font:%dpx %s;color:#RRGGBB": the pixel size |height| / scale rounded half to even (0 gives
// 12), the face in quotes before sans-serif ("default" and an empty face: sans-serif alone)
// and the text colour (0x00BBGGRR) in upper-case hexadecimal.
[[nodiscard]] std::string FontCss(std::string_view faceName, int height, double scale, widgets::TColor textRgb);
// FontCss for the control's font and scale and the system button-text colour.
[[nodiscard]] std::string FormFontCss(const html::TGlimmetControlBase& control);

class TGlimmetHtmlView : public html::TGlimmetHtmlView {
public:
    TGlimmetHtmlView();

    // The structure key of the status line last built; empty: the next update rebuilds.
    std::string StatusKey;
    // The inner HTML last shown for each status part, by position.
    std::vector<std::string> PartHtml;
    // Whole pages loaded and parts replaced in place, counted for the tests and benchmarks.
    uint64_t PageLoads = 0;
    uint64_t PartUpdates = 0;

    // The standard page: the shared variables, the extra CSS, the form's font, the body.
    void ShowBody(std::string_view bodyHtml, std::string_view extraCss);
    // Sets the colour scheme, loads the page, forgets the status line and fits the height.
    void LoadHtmlPage(std::string_view page);
    // The parts as one line; only changed parts are replaced while the structure stays.
    void ShowStatusParts(std::string_view css, const std::vector<TStatusPart>& parts);
    // The height of the laid-out content at the view's width.
    void FitHeightToContent();

    // The width pages are laid out at: the allocated width, else the one asked for.
    [[nodiscard]] int LayoutWidth() const;
    void SetWidth(int width);
    void SetHeight(int height);
    [[nodiscard]] int RequestedWidth() const { return width_; }
    [[nodiscard]] int RequestedHeight() const { return height_; }
    // The document's text as one plain text, trimmed; empty without a document.
    [[nodiscard]] std::string PlainText() const;

    // An embedded view never scrolls by the wheel.
    bool MouseWheel(widgets::TShiftState shift, int delta, int x, int y) override;

    // Loads the page in the colour scheme, forgets the status line and describes the page
    // (the caller fits the height before).
    void LoadPage(std::string_view page, html::TGlimmetColorScheme scheme);
    // Hands the page's plain text to assistive technology: as its description, and as its
    // name too with TextAsName.
    void DescribePage();
    // The page's text is the view's accessible name as well (a status line, read whole).
    bool TextAsName = false;

private:
    std::string namedAs_;  // the text last handed out as the name
    int width_ = 400;
    int height_ = 300;
};

// The standard page around a body: variables, CSS, the body rule with the font, the body.
[[nodiscard]] std::string StandardPage(std::string_view bodyHtml, std::string_view css, std::string_view fontCss);

}  // namespace quenvail::app
