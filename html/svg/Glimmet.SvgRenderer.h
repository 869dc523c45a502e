#pragma once
// The SVG renderer: it owns one parsed document and what is derived from it (the root's
// computed style, the id index, the style rules, the animations), resolves each element's
// style, and turns elements into its own abstract drawing operations. It draws nothing
// itself: a back end derives from it and implements the operations on a canvas.
//
// Loading never throws for bad input: it answers false and a 0 x 0 size. Texts returned as
// string_view point into the loaded document (or into the animation values) and stay valid
// until the next load, Clear or animation sampling.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.Matrix.h"
#include "html/base/Glimmet.SvgAnimTimeline.h"
#include "html/base/Glimmet.WebColor.h"
#include "html/svg/Glimmet.SimpleXml.h"
#include "html/svg/Glimmet.SvgAnimationSet.h"
#include "html/svg/Glimmet.SvgDeclarations.h"
#include "html/svg/Glimmet.SvgPaintServers.h"
#include "html/svg/Glimmet.SvgProperties.h"
#include "html/svg/Glimmet.SvgState.h"
#include "html/svg/Glimmet.SvgStyleRules.h"
#include "html/svg/Glimmet.SvgValues.h"

namespace quenvail::html {

class TGlimmetSvgAnimations;

// One command of path data: its letter as written (upper case absolute, lower case relative)
// and every number read after it, neither grouped nor checked for count.
struct TGlimmetSvgPathCmd {
    char Cmd = 0;
    TGlimmetSingleArray Args;
};
using TGlimmetSvgPathCmdList = std::vector<TGlimmetSvgPathCmd>;

// Where a path starts and ends and the points it heads for on leaving its start and comes
// from on reaching its end; HasDirection is false when it has no segment.
struct TGlimmetSvgMarkerEnds {
    float StartX = 0, StartY = 0;
    float EndX = 0, EndY = 0;
    float FirstDirX = 0, FirstDirY = 0;
    float LastDirX = 0, LastDirY = 0;
    bool HasDirection = false;
};

class TGlimmetSvgRendererBase {
public:
    TGlimmetSvgRendererBase() = default;
    TGlimmetSvgRendererBase(const TGlimmetSvgRendererBase&) = delete;
    TGlimmetSvgRendererBase& operator=(const TGlimmetSvgRendererBase&) = delete;
    virtual ~TGlimmetSvgRendererBase();

    // ---- Loading and the public operations ----

    // Loads a document from UTF-8 text and reports its size. An empty text answers false and
    // keeps the loaded document; any other failure answers false and leaves nothing loaded.
    [[nodiscard]] bool LoadFromString(std::string_view text, float& width, float& height);
    // LoadFromString over a copy of the bytes; null or a length <= 0 answers false and keeps
    // the loaded document.
    [[nodiscard]] bool LoadFromBuffer(const void* data, int64_t length, float& width, float& height);
    [[nodiscard]] bool GetHasIntrinsicSize() const { return HasIntrinsicSize; }
    // viewBox width over height; 0 when the height is not positive.
    [[nodiscard]] float AspectRatio() const;
    // What currentColor means at the root (the host's colour). A colour equal to the present one
    // (flag aside) changes nothing; another one recomputes the root's style at once.
    void SetCurrentColor(const TGlimmetWebColor& colour);
    // NaN and negative times become 0, times above 10,000,000 s become 10,000,000; a changed
    // time marks the animated values for sampling at the next draw.
    void SetAnimationTime(double seconds);
    [[nodiscard]] bool HasAnimations() const { return Animations != nullptr; }
    // A snapshot of when the document's animations change, owned by the caller; null without
    // animations.
    [[nodiscard]] std::unique_ptr<TGlimmetSvgAnimTimeline> CreateTimeline() const;
    // End of loading: binds targets by id and prepares the set; a set left without groups goes.
    void LinkAnimations();
    // Start of a draw: samples the animations when the time has changed.
    void ApplyAnimations();
    // The value an attribute or property has on the element without animation.
    [[nodiscard]] std::string AnimationBaseValue(const TGlimmetXmlElement& element, std::string_view name) const;
    // The set when it is this renderer's own animation engine.
    [[nodiscard]] TGlimmetSvgAnimations* AnimationEngine() const;
    // The tag as the reader stores it: local name, lower case.
    [[nodiscard]] static std::string_view ElementTagName(const TGlimmetXmlElement& element) {
        return element.TagName;
    }

    // ---- Attribute values ----

    // The animated value when an animation gives the attribute one, else the element's own
    // attribute of exactly that name; `defaultText` when the result would be empty or there is
    // no element.
    [[nodiscard]] std::string_view GetSvgAttribute(const TGlimmetXmlElement* element, std::string_view name,
                                                   std::string_view defaultText = {}) const;
    [[nodiscard]] std::string_view GetHref(const TGlimmetXmlElement* element) const {
        return GetSvgAttribute(element, "href");
    }
    // The percentage base of lengths that are neither horizontal nor vertical.
    [[nodiscard]] float ViewportDiagonal() const { return html::ViewportDiagonal(ViewportWidth, ViewportHeight); }

    // ---- Style resolution ----

    // The element's computed state from its parent's.
    void ResolveElementStyle(TGlimmetSvgState& state, const TGlimmetXmlElement& element,
                             const TGlimmetSvgState& parent);
    // The declaration text that applies to the element: tag rules, class and tag.class rules,
    // id rules, then its style attribute (later declarations win).
    [[nodiscard]] std::string CollectElementStyle(const TGlimmetXmlElement& element) const;
    // A property's value on one element: its declarations (style rules, then its style
    // attribute) beat its presentation attribute; empty when neither gives one.
    [[nodiscard]] std::string DeclaredValue(const TGlimmetXmlElement& element, std::string_view name) const;
    // A property read outside the walk that no element inherits unless it says so (a stop's
    // colour and opacity): an animated value beats the declared one, and "inherit" takes the
    // parent's the same way. Empty when nothing gives one, so the initial value applies.
    [[nodiscard]] std::string CascadedValue(const TGlimmetXmlElement& element, std::string_view name) const;
    // The colour "currentColor" means on the element: the nearest color value, on it or an
    // ancestor, that is a colour; else the host's colour.
    [[nodiscard]] TGlimmetWebColor ElementCurrentColor(const TGlimmetXmlElement& element) const;
    // Cuts declarations at ";" into the map, later ones replacing earlier ones.
    static void ParseDeclarations(TGlimmetSvgProperties& properties, std::string_view text);
    // The value of the last declaration of that name (any letter case), or empty.
    [[nodiscard]] static std::string_view FindDeclaration(std::string_view text, std::string_view name);
    [[nodiscard]] static std::string_view LookupProperty(const TGlimmetSvgProperties& properties,
                                                         std::string_view name);
    // Adds the rules of a style sheet to StyleRules.
    void ParseStyleSheet(std::string_view text);
    // Stores the declarations under the selector's key, or drops a selector it cannot match.
    void AddStyleRule(std::string_view selector, std::string_view declarations);
    static void ParseFontShorthand(std::string_view value, TGlimmetSvgState& state);
    [[nodiscard]] static std::string ExtractFontFamily(std::string_view value);
    // Opens an opacity layer when the state's Opacity is below 1; true when one was opened
    // (the caller then calls PopOpacity after drawing).
    [[nodiscard]] bool BeginOpacityGroup(const TGlimmetSvgState& state);

    // ---- Transforms ----

    // A transform list as one matrix; the first function is the outermost. Never fails: unknown
    // functions and stray bytes are passed over, a malformed number reads as 0, and a text
    // without usable functions gives the identity.
    [[nodiscard]] static TGlimmetMatrix ParseTransformList(std::string_view text);
    // The element's transform attribute (animated value first); true when it is not within
    // 0.0001 of the identity in every term.
    [[nodiscard]] bool GetElementTransform(const TGlimmetXmlElement& element, TGlimmetMatrix& matrix) const;
    // Multiplies the element's transform onto the current one when GetElementTransform is true;
    // reports whether it did.
    bool ApplyElementTransform(const TGlimmetXmlElement& element);

    // ---- Path data ----

    // Path data as commands. Never fails: bytes that fit nowhere are skipped one at a time.
    [[nodiscard]] static TGlimmetSvgPathCmdList ParsePathData(std::string_view text);
    // Replays the commands as absolute MoveTo, LineTo, CurveTo and ClosePath calls; begins,
    // ends and paints no path. Incomplete argument groups are ignored.
    void EmitPath(const TGlimmetSvgPathCmdList& commands);
    // The elliptical arc from (x1, y1), the current point, to (x2, y2) as at most four cubic
    // segments; a line or nothing for degenerate and oversized arcs. Angle in degrees.
    void ArcTo(bool largeArc, bool sweep, float x1, float y1, float rx, float ry, float angle, float x2, float y2);

    // ---- The element walk ----

    // Draws the loaded document in the current user space; nothing without a document. The
    // root's own transform, clip, mask and opacity are not applied.
    void DrawDocument();
    // Resolves and draws each element child in document order.
    void DrawChildren(const TGlimmetXmlElement& parent, const TGlimmetSvgState& parentState);
    // One element whose state the caller resolved: skipped for display "none", beyond the
    // element budget, as a symbol, or when hidden unless it is a container or text.
    void DrawElement(const TGlimmetXmlElement& element, const TGlimmetSvgState& state);
    // A nested svg: its own viewport, clipped unless overflow is visible, its viewBox scaled
    // per axis.
    void DrawNestedSvg(const TGlimmetXmlElement& element, const TGlimmetSvgState& state);
    // The element the href names, at most ten uses deep and never an ancestor of the use; the
    // content inherits from the use element.
    void DrawUse(const TGlimmetXmlElement& element, const TGlimmetSvgState& state);
    // The first child whose systemLanguage matches, else the first child without conditions.
    void DrawSwitch(const TGlimmetXmlElement& element, const TGlimmetSvgState& state);
    // True when a piece of the space- or comma-separated list is Language, or a prefix of it
    // followed by "-"; letter case aside.
    [[nodiscard]] bool MatchesSystemLanguage(std::string_view list) const;

    // ---- Basic shapes ----
    // Each reads its geometry, draws nothing (and pushes nothing) when there is nothing to
    // draw, and otherwise draws inside the element's drawing frame (TGlimmetSvgDrawingFrame).

    // A geometry attribute as a length ("0" when absent) whose percentages are of the
    // viewport's width (x-like names) or height (y-like names).
    [[nodiscard]] float HorizontalLength(const TGlimmetXmlElement& element, std::string_view name) const {
        return ParseSvgLengthPercent(GetSvgAttribute(&element, name, "0"), ViewportWidth);
    }
    [[nodiscard]] float VerticalLength(const TGlimmetXmlElement& element, std::string_view name) const {
        return ParseSvgLengthPercent(GetSvgAttribute(&element, name, "0"), ViewportHeight);
    }
    void DrawRectElement(const TGlimmetXmlElement& element, const TGlimmetSvgState& state);
    void DrawCircleElement(const TGlimmetXmlElement& element, const TGlimmetSvgState& state);
    void DrawEllipseElement(const TGlimmetXmlElement& element, const TGlimmetSvgState& state);
    // Only with a stroke.
    void DrawLineElement(const TGlimmetXmlElement& element, const TGlimmetSvgState& state);
    // A polyline (open, with markers) or a polygon (closed, without).
    void DrawPolyElement(const TGlimmetXmlElement& element, const TGlimmetSvgState& state, bool closed);
    void DrawPathElement(const TGlimmetXmlElement& element, const TGlimmetSvgState& state);
    void DrawImageElement(const TGlimmetXmlElement& element, const TGlimmetSvgState& state);
    // The outline of an ellipse from its top, clockwise on screen, as four cubic segments.
    void EmitEllipse(float cx, float cy, float rx, float ry);
    // A rectangle's closed outline; radii above 0 give curved corners (each at most half the side).
    void EmitRect(double x, double y, double width, double height, float rx, float ry);

    // ---- Clip paths, masks and markers ----

    // Clips to the outlines of the children of the element the clip-path attribute names,
    // always with the non-zero rule, even when they give no outline.
    void ApplyClipPath(const TGlimmetXmlElement& element);
    // The mask named by the mask attribute or declaration: its first image (or use of one) as
    // an image mask layer, else an even-odd clip of its shapes' outlines. True when a mask
    // layer was opened: the caller pops it before its RestoreState.
    [[nodiscard]] bool ApplyMask(const TGlimmetXmlElement& element);
    // The outline of one element of clip or mask content, every point mapped through the
    // matrix; groups and uses (at most ten deep) go on to their content. Each element is
    // charged to ClipElementBudget, which ApplyClipPath and ApplyMask fill.
    void EmitClipGeometry(const TGlimmetXmlElement& element, const TGlimmetMatrix& matrix);
    // The ends and end directions of path data.
    [[nodiscard]] static TGlimmetSvgMarkerEnds GetPathMarkerEnds(const TGlimmetSvgPathCmdList& commands);
    // The start and end markers of a shape (marker-mid is never drawn); angles in degrees.
    void DrawMarkers(const TGlimmetXmlElement& element, const TGlimmetSvgState& state, float startX, float startY,
                     float endX, float endY, float startAngle, float endAngle);
    // One marker at (x, y), nested at most four deep; its content inherits from the root.
    void DrawMarker(std::string_view id, const TGlimmetSvgState& state, bool isStart, float x, float y, float angle,
                    float strokeWidth);

    // ---- Definitions and text ----

    // Registers the ids (the last element with an id wins) and the style sheets of the
    // element's subtree, and hands animation elements to AddAnimation.
    void CollectDefinitions(const TGlimmetXmlElement& element);
    // The gradients among a defs element's children.
    void CollectDefsGradients(const TGlimmetXmlElement& defs);
    // Reads a gradient element into Gradients; one without an id, or with an id already
    // read (the first definition wins), is passed over.
    void ParseGradientElement(const TGlimmetXmlElement& element, bool radial);

    // ---- Paint servers ----

    // The gradient stored under the id, read from its element first when the cache was dropped;
    // null when the id names no gradient.
    [[nodiscard]] TGlimmetSvgGradient* FindGradient(std::string_view id);
    // The gradient with what its href chain gives merged into the stored object (at most ten
    // links); null when it names none or ends without stops.
    [[nodiscard]] const TGlimmetSvgGradient* ResolveGradient(std::string_view id);
    [[nodiscard]] bool IsPatternReference(std::string_view id) const;
    // The pattern record of the id (cached per id, usable or not); true when it is usable: a
    // positive tile with content or an image.
    [[nodiscard]] bool GetPatternInfo(std::string_view id, TGlimmetSvgPatternInfo& info);
    // Overrides the record's fields with what the pattern element gives itself.
    void ApplyPatternAttributes(TGlimmetSvgPatternInfo& info, const TGlimmetXmlElement& element);
    // The first image element of a pattern's content, through use references; bounded by a
    // budget of visited elements and a depth.
    [[nodiscard]] const TGlimmetXmlElement* FindPatternImage(const TGlimmetXmlElement* element, int32_t depth);

    // All character data below the element in document order, leaving out desc, title and
    // metadata and text nodes that are blank.
    [[nodiscard]] static std::string CollectText(const TGlimmetXmlElement& element);

    // ---- Text layout ----
    // A pen (x, y) advances by the measured width of each run; text chunks are aligned by
    // text-anchor; white space follows the SVG 1.1 rules across text nodes.

    // Measures the chunk that starts at the element, shifts x by the anchor and draws the
    // element's content.
    void DrawAnchoredChunk(const TGlimmetXmlElement& element, const TGlimmetSvgState& state, float& x, float& y);
    // The width of the runs from the element's content up to the next tspan with its own x.
    [[nodiscard]] float MeasureTextChunk(const TGlimmetXmlElement& element, const TGlimmetSvgState& state);
    // Draws the text nodes and tspan children of the element; hidden runs still advance the pen.
    void DrawTextChildren(const TGlimmetXmlElement& element, const TGlimmetSvgState& state, float& x, float& y);
    // A tspan's raw characters one by one at the x list's positions (the last y repeating); a
    // rest beyond the list follows as one run.
    void DrawPositionedChars(const TGlimmetXmlElement& tspan, const TGlimmetSvgState& state,
                             const TGlimmetSingleArray& xs, const TGlimmetSingleArray& ys, float& x, float& y,
                             float dx, float dy);
    // The run of one text node after the white-space rules (xml:space preserve or default).
    [[nodiscard]] static std::string PrepareTextRun(const TGlimmetXmlNode& textNode, bool preserve);

    // ---- Drawing operations, implemented by the back end ----

    virtual void MoveTo(float x, float y) = 0;
    virtual void LineTo(float x, float y) = 0;
    virtual void CurveTo(float x1, float y1, float x2, float y2, float x, float y) = 0;
    virtual void ClosePath() = 0;
    // Saves the transform and the clip.
    virtual void SaveState() = 0;
    virtual void RestoreState() = 0;
    // Multiplies the matrix onto the current transform: it applies to coordinates first.
    virtual void SetTransform(const TGlimmetMatrix& matrix) = 0;
    // Fills and strokes the current path with the state's paint, then empties the path.
    virtual void DrawPath(const TGlimmetSvgState& state) = 0;
    virtual void PushOpacity(float opacity) = 0;
    virtual void PopOpacity() = 0;
    // Intersects the clip with the current path, then empties the path.
    virtual void ClipToPath(bool evenOdd) = 0;
    // Starts a layer masked by an image.
    virtual void PushMask(std::string_view imageHref, float x, float y, float width, float height) = 0;
    virtual void PopMask() = 0;
    // One run of text with its baseline origin at x, y. Draws nothing here.
    virtual void DrawText(std::string_view text, const TGlimmetSvgState& state, float x, float y);
    // The call text layout makes; draws through DrawText here.
    virtual void DrawTextRun(std::string_view text, const TGlimmetSvgState& state, float x, float y);
    // Advance width of the text in the state's font.
    virtual float MeasureText(std::string_view text, const TGlimmetSvgState& state) = 0;
    virtual void DrawImage(std::string_view href, float x, float y, float width, float height);
    // Drops cached images.
    virtual void ReleaseImages();
    // Lays out and draws a text element with its tspan children.
    virtual void DrawTextElement(const TGlimmetXmlElement& element, const TGlimmetSvgState& state);
    // Drops the loaded document and everything derived from it.
    virtual void Clear();

protected:
    // Animation elements met by CollectDefinitions (kind 0 animate, 1 animateTransform, 2 set),
    // handed to the animation set with their target (the parent, or an id from the href).
    virtual void AddAnimation(const TGlimmetXmlElement& animation, const TGlimmetXmlElement& parent, int kind);

public:
    // ---- Fields shared by the renderer's parts and its back end ----

    std::unique_ptr<TGlimmetXmlDocument> Document;
    const TGlimmetXmlElement* RootElement = nullptr;  // null: no document loaded
    TGlimmetSvgState RootState;  // the root's computed state, parent of its children
    float ViewBoxX = 0;
    float ViewBoxY = 0;
    float ViewBoxWidth = 0;   // the document width when the viewBox gives none
    float ViewBoxHeight = 0;  // the document height when the viewBox gives none
    bool HasIntrinsicSize = false;
    bool OverflowVisible = false;
    TGlimmetSvgTextMap<std::unique_ptr<TGlimmetSvgGradient>> Gradients;
    bool GradientsUseCurrentColor = false;  // a stop read so far is currentColor
    TGlimmetSvgTextMap<TGlimmetSvgPatternInfo> Patterns;
    TGlimmetSvgTextMap<const TGlimmetXmlElement*> ElementsById;
    TGlimmetSvgStyleRules StyleRules;
    // Of the element resolved last: its declared values (views into the style rules, its style
    // attribute and ScratchProperties), and its animated values (refilled, kept for reuse).
    TGlimmetSvgDeclaredValues DeclaredValues;
    TGlimmetSvgProperties ScratchProperties;
    int32_t UseDepth = 0;
    int32_t ElementBudget = 0;
    int32_t MarkerDepth = 0;
    int32_t ClipDepth = 0;
    bool ClipGeometryEmitted = false;
    int32_t ClipElementBudget = 0;  // clip or mask content elements left in one ApplyClipPath or ApplyMask
    float ViewportWidth = 0;
    float ViewportHeight = 0;
    int32_t PatternSearchBudget = 0;
    int32_t PatternDepth = 0;  // pattern content being drawn, nested
    // Set while this document is drawn as a picture inside another: every element is charged
    // to the outermost drawing's budget.
    int32_t* SharedElementBudget = nullptr;
    std::string Language;
    TGlimmetWebColor ContextFill;
    TGlimmetWebColor ContextStroke;
    bool HasContextFill = false;
    bool HasContextStroke = false;
    std::unique_ptr<TGlimmetSvgAnimationSet> Animations;
    double AnimationTime = 0;
    bool AnimationDirty = false;
    bool AnimatesPaintServers = false;
    TGlimmetSvgState BaseState;  // initial values with the host's current colour
};

}  // namespace quenvail::html
