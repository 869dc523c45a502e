#pragma once
// The size of an SVG document from its root's width, height and viewBox: whatever is missing
// is completed from what is given, with 300 x 150 when nothing is.

namespace quenvail::html {

// Completed sizes never exceed this, the bound of every length the value parsers give, so a
// height near it over a tiny viewBox height stays a finite number.
inline constexpr double kSvgDocumentSizeLimit = 1e15;

struct TGlimmetSvgDocumentSize {
    float Width = 0;
    float Height = 0;
    float ViewBoxWidth = 0;
    float ViewBoxHeight = 0;
};

// `given` holds the width and height attributes (0 when missing or relative) and the viewBox
// size (0 when missing). Not positive means missing; each completion step sees the results of
// the ones before; products and quotients are formed in double and narrowed once.
[[nodiscard]] TGlimmetSvgDocumentSize CompleteSvgDocumentSize(TGlimmetSvgDocumentSize given);

}  // namespace quenvail::html
