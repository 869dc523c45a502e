#pragma once
// The engine's plain value records: boxes, points, sizes, edges and font measures in
// single-precision pixels, the media features a host reports, and the small records the
// layout code keeps with its boxes. Every operation is a pure function or changes only the
// record it is called on.

#include <cstdint>

namespace quenvail::html {

class TGlimmetRenderItem;  // a box of the render tree (layout)

enum class TGlimmetElementFloat : uint8_t { efNone = 0, efLeft = 1, efRight = 2 };
enum class TGlimmetElementClear : uint8_t { ecNone = 0, ecLeft = 1, ecRight = 2, ecBoth = 3 };
enum class TGlimmetColorScheme : uint8_t { pcsAuto = 0, pcsLight = 1, pcsDark = 2 };
enum class TGlimmetClickTrigger : uint8_t { pctMouseUp = 0, pctMouseDown = 1 };

struct TGlimmetMargins;

// A box spanning x .. x + width and y .. y + height.
struct TGlimmetPosition {
    float x = 0, y = 0, width = 0, height = 0;

    float Right() const { return x + width; }
    float Bottom() const { return y + height; }
    // Closed intervals: boxes that only touch intersect.
    static bool Intersects(const TGlimmetPosition& a, const TGlimmetPosition& b);
    // Half-open: a point on the right or bottom edge lies outside.
    bool ContainsPoint(float px, float py) const;
    void MoveTo(float newX, float newY);
    void Clear();
    // Snaps to whole pixels (halves to even); the right and bottom edges are rounded
    // themselves, so neighbouring boxes keep sharing their edge.
    void Round();
    void Grow(const TGlimmetMargins& m);
    void Shrink(const TGlimmetMargins& m);
};

// Edges in the order left, right, top, bottom (not the CSS order).
struct TGlimmetMargins {
    float left = 0, right = 0, top = 0, bottom = 0;

    float Width() const { return left + right; }
    float Height() const { return top + bottom; }
    void Clear();
};

struct TGlimmetPoint {
    float x = 0, y = 0;
};

struct TGlimmetSize {
    float width = 0, height = 0;
};

TGlimmetPoint MakePoint(float x, float y);
TGlimmetSize MakeSize(float width, float height);
TGlimmetPosition MakePosition(float x, float y, float width, float height);

// The measures of a created font, in pixels.
struct TGlimmetFontMetrics {
    float fontSize = 0;
    float lineHeight = 0;
    float ascent = 0;
    float descent = 0;
    float xHeight = 0;
    float chWidth = 0;
    float subShift = 0;    // the first script shift: 0.25 x ascent
    float superShift = 0;  // the second script shift: 0.35 x ascent
    bool filled = false;   // set by the canvas that filled the record

    // The distance of the baseline above the bottom of the line box.
    float BaseLine() const { return descent; }
    void CalcScriptShifts();
};

// One float placed in a formatting context.
struct TGlimmetFloatedBox {
    TGlimmetPosition pos;
    TGlimmetElementFloat floatSide = TGlimmetElementFloat::efNone;
    TGlimmetElementClear clearSide = TGlimmetElementClear::ecNone;
    TGlimmetRenderItem* item = nullptr;  // not owned
    int32_t contextIndex = 0;
    float minWidth = 0;
};

// What the host reports for media queries.
struct TGlimmetMediaFeatures {
    uint8_t mediaType = 0;
    float width = 0, height = 0;
    float deviceWidth = 0, deviceHeight = 0;
    int32_t color = 0;       // bits per colour component
    int32_t colorIndex = 0;
    int32_t monochrome = 0;
    float resolution = 0;    // dots per inch
    bool darkColorScheme = false;

    void Clear();
};

// A single with a kind: 2 auto and 3 none; layout gives the other kinds their meaning.
struct TGlimmetSizeValue {
    float value = 0;
    uint8_t kind = 0;
};

inline constexpr uint8_t kSizeValueAbsolute = 0;
inline constexpr uint8_t kSizeValuePercent = 1;
inline constexpr uint8_t kSizeValueAuto = 2;
inline constexpr uint8_t kSizeValueNone = 3;

TGlimmetSizeValue MakeSizeValue(uint8_t kind, float value);
// Whether a min/max size is given (none is the absence of one).
inline bool HasSizeValue(const TGlimmetSizeValue& value) { return value.kind != kSizeValueNone; }

// A size-mode bit that comes with content measuring: the caller reads the box alone, so a box
// that the containing size fixes may leave its content to be laid out when something reads
// it. It is never passed on to the content.
inline constexpr uint32_t kSizeModeBoxOnly = 8;
// A flex item measured for its content alone: its own width and height count as auto (the
// item only; its children get the usual sizes).
inline constexpr uint32_t kSizeModeContentSize = 16;

// The size a box is laid out in.
struct TGlimmetContainingSize {
    TGlimmetSizeValue width, renderWidth, minWidth, maxWidth;
    TGlimmetSizeValue height, minHeight, maxHeight;
    int32_t contextIndex = 0;
    // bit 0 exact width, bit 1 exact height, bit 2 content measuring, bit 3 (kSizeModeBoxOnly),
    // bit 4 (kSizeModeContentSize)
    uint32_t sizeMode = 0;

    // Width, render width and height auto; the minima and maxima none; everything 0.
    void Init();
    // A copy with the new width; the render width keeps its distance to the width and the
    // content-measuring bit of the old mode survives.
    static TGlimmetContainingSize WithWidth(const TGlimmetContainingSize& size, uint32_t mode, float w);
    static TGlimmetContainingSize WithSize(const TGlimmetContainingSize& size, uint32_t mode, float w, float h);
};

// The float edge last found at a y.
struct TGlimmetFloatLineCache {
    float y = 0;
    float edge = 0;
    bool valid = false;
    bool isDefault = false;

    void Init();
    void Invalidate();
    // Stores y and edge and marks the entry valid; isDefault keeps its value.
    void Store(float newY, float newEdge);
};

struct TGlimmetBaseline {
    float offset = 0;
    int32_t kind = 0;  // 0 none, 1 measured from the top, 2 measured from the bottom

    void Init();
    void Assign(int32_t newKind, float newOffset);
    void SetFromTop(float newOffset);
    float FromTop(float height) const;
    void Adjust(float topExtent, float bottomExtent);
};

struct TGlimmetOptionalFloat {
    float value = 0;
    bool unset = true;

    bool IsUnset() const { return unset; }
    void Assign(float v);
    float Value() const { return value; }
    // Lowers x to the value when the value is set and x exceeds it.
    void LimitMax(float& x) const;
};

}  // namespace quenvail::html
