// The walk over the document: which elements are drawn, the state each is drawn with, and the
// handler each tag goes to. Groups are drawn here; nested svg, use and switch have their own file.
#include <string>

#include "html/svg/Glimmet.SvgDrawingFrame.h"
#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

namespace {

// Elements drawn per draw inside use, marker or pattern content. Counting starts at the first
// level of such content: repeated uses of a large group would otherwise multiply without bound.
constexpr int32_t kElementBudget = 100000;

// The containers and text go on under a hidden state: their descendants may be visible again.
bool DrawnWhenHidden(std::string_view tag) {
    return tag == "g" || tag == "a" || tag == "svg" || tag == "use" || tag == "switch" || tag == "text";
}

}  // namespace

void TGlimmetSvgRendererBase::DrawDocument() {
    if (RootElement == nullptr) return;
    ApplyAnimations();
    ElementBudget = kElementBudget;
    ViewportWidth = ViewBoxWidth;
    ViewportHeight = ViewBoxHeight;
    DrawChildren(*RootElement, RootState);
}

void TGlimmetSvgRendererBase::DrawChildren(const TGlimmetXmlElement& parent, const TGlimmetSvgState& parentState) {
    // One state for the children in turn: resolving overwrites every field, and a state made
    // anew per child would make its texts anew.
    TGlimmetSvgState state;
    for (const TGlimmetXmlNode* node = parent.FirstChild; node != nullptr; node = node->NextSibling) {
        if (node->Kind != kXmlElementNode) continue;
        const auto& child = static_cast<const TGlimmetXmlElement&>(*node);
        ResolveElementStyle(state, child, parentState);
        DrawElement(child, state);
    }
}

void TGlimmetSvgRendererBase::DrawElement(const TGlimmetXmlElement& element, const TGlimmetSvgState& state) {
    std::string_view display = GetSvgAttribute(&element, "display");
    if (display.empty()) display = FindDeclaration(GetSvgAttribute(&element, "style"), "display");
    std::string declarations;
    // The rules' declarations and the style attribute's together; without rules that text is
    // the style attribute, read just above.
    if (display.empty() && !StyleRules.Empty()) {
        declarations = CollectElementStyle(element);
        display = FindDeclaration(declarations, "display");
    }
    if (display == "none") return;

    if (SharedElementBudget != nullptr) {
        if (*SharedElementBudget <= 0) return;
        --*SharedElementBudget;
    } else if (UseDepth >= 1 || MarkerDepth >= 1 || PatternDepth >= 1) {
        if (ElementBudget <= 0) return;
        --ElementBudget;
    }
    const std::string_view tag = element.TagName;
    if (tag == "symbol") return;  // drawn only through use
    if (state.Hidden && !DrawnWhenHidden(tag)) return;

    if (tag == "g" || tag == "a") {
        TGlimmetSvgDrawingFrame frame(*this, element, state);
        DrawChildren(element, state);
    } else if (tag == "svg") {
        DrawNestedSvg(element, state);
    } else if (tag == "rect") {
        DrawRectElement(element, state);
    } else if (tag == "circle") {
        DrawCircleElement(element, state);
    } else if (tag == "ellipse") {
        DrawEllipseElement(element, state);
    } else if (tag == "line") {
        DrawLineElement(element, state);
    } else if (tag == "polyline" || tag == "polygon") {
        DrawPolyElement(element, state, tag == "polygon");
    } else if (tag == "path") {
        DrawPathElement(element, state);
    } else if (tag == "text") {
        DrawTextElement(element, state);
    } else if (tag == "image") {
        DrawImageElement(element, state);
    } else if (tag == "use") {
        DrawUse(element, state);
    } else if (tag == "switch") {
        DrawSwitch(element, state);
    }
    // Everything else (defs, gradients, clip paths, masks, markers, patterns, style, title)
    // draws nothing where it stands: it acts when referenced.
}

}  // namespace quenvail::html
