// Clip paths and masks: the outlines of clip and mask content, each point mapped through the
// transforms accumulated inside that content, sent to the renderer as one path and turned into
// a clip; a mask whose content is an image becomes an image mask layer instead.
#include <algorithm>

#include "html/svg/Glimmet.SvgNullRenderer.h"

namespace quenvail::html {

namespace {

constexpr int32_t kMaxClipUseDepth = 10;
// Content elements one ApplyClipPath or ApplyMask may emit: ten nested uses alone would let a
// group of ten uses of itself emit ten billion outlines.
constexpr int32_t kClipElementBudget = 100000;

// Hands the outline calls of the shared emitters (rect, ellipse, path data) to the renderer
// that clips, every point mapped through the matrix; the first MoveTo marks an outline emitted.
class MappedOutline final : public TGlimmetSvgNullRenderer {
public:
    explicit MappedOutline(TGlimmetSvgRendererBase& target) : target_(target) {}

    TGlimmetMatrix Matrix = MatrixIdentity();

    void MoveTo(float x, float y) override {
        Map(x, y);
        target_.ClipGeometryEmitted = true;
        target_.MoveTo(x, y);
    }
    void LineTo(float x, float y) override {
        Map(x, y);
        target_.LineTo(x, y);
    }
    void CurveTo(float x1, float y1, float x2, float y2, float x, float y) override {
        Map(x1, y1);
        Map(x2, y2);
        Map(x, y);
        target_.CurveTo(x1, y1, x2, y2, x, y);
    }
    void ClosePath() override { target_.ClosePath(); }
    // Outlines only: every other drawing operation stays the null renderer's nothing.

private:
    void Map(float& x, float& y) const { MatrixTransformPoint(Matrix, x, y, x, y); }

    TGlimmetSvgRendererBase& target_;
};

const TGlimmetXmlElement* FindById(const TGlimmetSvgRendererBase& renderer, std::string_view id) {
    if (id.empty()) return nullptr;
    const auto found = renderer.ElementsById.find(id);
    return found == renderer.ElementsById.end() ? nullptr : found->second;
}

void EmitPolyOutline(TGlimmetSvgRendererBase& renderer, MappedOutline& outline, const TGlimmetXmlElement& element) {
    TGlimmetSingleArray points;
    ParseNumberList(renderer.GetSvgAttribute(&element, "points"), points);
    if (points.size() < 4) return;
    outline.MoveTo(points[0], points[1]);
    for (size_t i = 2; i + 2 <= points.size(); i += 2) outline.LineTo(points[i], points[i + 1]);
    outline.ClosePath();  // a polyline closes too
}

void EmitRectOutline(TGlimmetSvgRendererBase& renderer, MappedOutline& outline, const TGlimmetXmlElement& element) {
    const float w = renderer.HorizontalLength(element, "width"), h = renderer.VerticalLength(element, "height");
    if (!(w > 0 && h > 0)) return;
    // A radius of 0 takes the other one, even when written as 0; a negative one is none.
    float rx = std::max(renderer.HorizontalLength(element, "rx"), 0.0f);
    float ry = std::max(renderer.VerticalLength(element, "ry"), 0.0f);
    if (rx > 0 && ry == 0) ry = rx;
    if (ry > 0 && rx == 0) rx = ry;
    outline.EmitRect(renderer.HorizontalLength(element, "x"), renderer.VerticalLength(element, "y"), w, h, rx, ry);
}

// One element of clip content; groups and uses recurse with the same outline sink.
void EmitContent(TGlimmetSvgRendererBase& renderer, MappedOutline& outline, const TGlimmetXmlElement& element,
                 const TGlimmetMatrix& matrix) {
    if (renderer.ClipElementBudget <= 0) return;
    --renderer.ClipElementBudget;
    outline.Matrix = matrix;
    const std::string_view tag = element.TagName;
    if (tag == "rect") {
        EmitRectOutline(renderer, outline, element);
    } else if (tag == "circle") {
        const float r = ParseSvgLengthPercent(renderer.GetSvgAttribute(&element, "r", "0"), renderer.ViewportDiagonal());
        if (r > 0) outline.EmitEllipse(renderer.HorizontalLength(element, "cx"), renderer.VerticalLength(element, "cy"), r, r);
    } else if (tag == "ellipse") {
        const float rx = renderer.HorizontalLength(element, "rx"), ry = renderer.VerticalLength(element, "ry");
        if (rx > 0 && ry > 0)
            outline.EmitEllipse(renderer.HorizontalLength(element, "cx"), renderer.VerticalLength(element, "cy"), rx, ry);
    } else if (tag == "polygon" || tag == "polyline") {
        EmitPolyOutline(renderer, outline, element);
    } else if (tag == "path") {
        const std::string_view data = renderer.GetSvgAttribute(&element, "d");
        if (!data.empty()) outline.EmitPath(TGlimmetSvgRendererBase::ParsePathData(data));
    } else if (tag == "g") {
        for (const TGlimmetXmlNode* node = element.FirstChild; node != nullptr; node = node->NextSibling) {
            if (node->Kind != kXmlElementNode) continue;
            const auto& child = static_cast<const TGlimmetXmlElement&>(*node);
            TGlimmetMatrix own;
            EmitContent(renderer, outline, child,
                        renderer.GetElementTransform(child, own) ? MatrixMultiply(matrix, own) : matrix);
        }
    } else if (tag == "use") {
        // The use's x and y and the target's own transform are not applied.
        const std::string_view href = renderer.GetHref(&element);
        if (href.size() < 2 || href[0] != '#' || renderer.ClipDepth >= kMaxClipUseDepth) return;
        const TGlimmetXmlElement* target = FindById(renderer, href.substr(1));
        if (target == nullptr) return;
        ++renderer.ClipDepth;
        EmitContent(renderer, outline, *target, matrix);
        --renderer.ClipDepth;
    }
    // Text, images and everything else give no outline.
}

// Each element child of the clip or mask element under its own transform.
void EmitChildren(TGlimmetSvgRendererBase& renderer, const TGlimmetXmlElement& parent) {
    MappedOutline outline(renderer);
    for (const TGlimmetXmlNode* node = parent.FirstChild; node != nullptr; node = node->NextSibling) {
        if (node->Kind != kXmlElementNode) continue;
        const auto& child = static_cast<const TGlimmetXmlElement&>(*node);
        TGlimmetMatrix own;
        if (!renderer.GetElementTransform(child, own)) own = MatrixIdentity();
        EmitContent(renderer, outline, child, own);
    }
}

// The first child image of a mask, directly or through a use; null when the first image-like
// child is none.
const TGlimmetXmlElement* FindMaskImage(const TGlimmetSvgRendererBase& renderer, const TGlimmetXmlElement& mask) {
    for (const TGlimmetXmlNode* node = mask.FirstChild; node != nullptr; node = node->NextSibling) {
        if (node->Kind != kXmlElementNode) continue;
        const auto& child = static_cast<const TGlimmetXmlElement&>(*node);
        if (child.TagName == "image") return &child;
        if (child.TagName != "use") continue;
        const std::string_view href = renderer.GetHref(&child);
        if (href.empty() || href[0] != '#') continue;
        const TGlimmetXmlElement* target = FindById(renderer, href.substr(1));
        if (target != nullptr && target->TagName == "image") return target;
    }
    return nullptr;
}

}  // namespace

void TGlimmetSvgRendererBase::EmitClipGeometry(const TGlimmetXmlElement& element, const TGlimmetMatrix& matrix) {
    MappedOutline outline(*this);
    EmitContent(*this, outline, element, matrix);
}

void TGlimmetSvgRendererBase::ApplyClipPath(const TGlimmetXmlElement& element) {
    // Only the attribute: neither style sheets nor the style attribute give a clip path.
    const TGlimmetXmlElement* clip = FindById(*this, ExtractUrlId(GetSvgAttribute(&element, "clip-path")));
    if (clip == nullptr) return;
    ClipElementBudget = kClipElementBudget;
    EmitChildren(*this, *clip);
    ClipToPath(false);
}

bool TGlimmetSvgRendererBase::ApplyMask(const TGlimmetXmlElement& element) {
    // Every drawn element comes here: without ids nothing can be named, and without style rules
    // the style attribute alone is what the declarations are.
    if (ElementsById.empty()) return false;
    std::string_view value = GetSvgAttribute(&element, "mask");
    std::string declarations;
    if (value.empty() && StyleRules.Empty()) {
        value = FindDeclaration(GetSvgAttribute(&element, "style"), "mask");
    } else if (value.empty()) {
        declarations = CollectElementStyle(element);
        value = FindDeclaration(declarations, "mask");
    }
    const TGlimmetXmlElement* mask = FindById(*this, ExtractUrlId(value));
    if (mask == nullptr || mask->TagName != "mask") return false;

    if (const TGlimmetXmlElement* image = FindMaskImage(*this, *mask)) {
        const std::string_view href = GetHref(image);
        if (!href.empty()) {
            const float width = HorizontalLength(*image, "width"), height = VerticalLength(*image, "height");
            // An image too small to show masks nothing: the mask's shapes are not used either.
            if (!(width > 0 && height > 0)) return false;
            PushMask(href, HorizontalLength(*image, "x"), VerticalLength(*image, "y"), width, height);
            return true;
        }
    }
    ClipGeometryEmitted = false;
    ClipElementBudget = kClipElementBudget;
    EmitChildren(*this, *mask);
    if (ClipGeometryEmitted) ClipToPath(true);
    return false;
}

}  // namespace quenvail::html
