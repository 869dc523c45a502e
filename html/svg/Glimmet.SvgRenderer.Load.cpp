// Loading a document and the public operations that act on the loaded one.
#include <algorithm>
#include <cmath>
#include <exception>

#include "html/base/Glimmet.Utils.h"
#include "html/svg/Glimmet.SvgDoctype.h"
#include "html/svg/Glimmet.SvgDocumentSize.h"
#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

namespace {

constexpr double kMaxAnimationTime = 10000000;

// A root width or height: 0 when empty or relative (a percentage has no base here).
float DocumentLength(std::string_view attribute) {
    const std::string_view text = TrimSvgBlanks(attribute);
    if (text.empty() || text.back() == '%') return 0;
    return ParseSvgLength(text);
}

}  // namespace

bool TGlimmetSvgRendererBase::LoadFromString(std::string_view text, float& width, float& height) {
    width = 0;
    height = 0;
    if (text.empty()) return false;
    try {
        // The text is read before the loaded document is dropped: it may be a view into it.
        std::string withoutDoctype;
        const std::string_view source = StripDoctypeDeclaration(text, withoutDoctype) ? withoutDoctype : text;
        std::unique_ptr<TGlimmetXmlDocument> document = ParseSimpleXml(source);
        Clear();
        if (document == nullptr || document->DocumentElement == nullptr) return false;
        const TGlimmetXmlElement& root = *document->DocumentElement;

        ParseFourNumbers(root.GetAttribute("viewBox"), ViewBoxX, ViewBoxY, ViewBoxWidth, ViewBoxHeight);
        TGlimmetSvgDocumentSize size;
        size.Width = DocumentLength(root.GetAttribute("width"));
        size.Height = DocumentLength(root.GetAttribute("height"));
        HasIntrinsicSize = size.Width > 0 && size.Height > 0;
        OverflowVisible = LowerCaseAscii(TrimSvgBlanks(root.GetAttribute("overflow"))) != "hidden";
        size.ViewBoxWidth = ViewBoxWidth;
        size.ViewBoxHeight = ViewBoxHeight;
        size = CompleteSvgDocumentSize(size);
        ViewBoxWidth = size.ViewBoxWidth;
        ViewBoxHeight = size.ViewBoxHeight;

        RootState = TGlimmetSvgState{};
        Language = "en";
        Document = std::move(document);
        RootElement = &root;
        CollectDefinitions(root);
        LinkAnimations();
        BaseState = RootState;
        ResolveElementStyle(RootState, root, BaseState);

        width = size.Width;
        height = size.Height;
        return true;
    } catch (const std::exception&) {
        // Out of memory on a huge document: nothing stays loaded.
        Clear();
        return false;
    }
}

bool TGlimmetSvgRendererBase::LoadFromBuffer(const void* data, int64_t length, float& width, float& height) {
    width = 0;
    height = 0;
    if (data == nullptr || length <= 0) return false;
    // A copy: the bytes may belong to the document that loading drops first.
    const std::string text(static_cast<const char*>(data), static_cast<size_t>(length));
    return LoadFromString(text, width, height);
}

float TGlimmetSvgRendererBase::AspectRatio() const {
    if (!(ViewBoxHeight > 0)) return 0;
    const double ratio = static_cast<double>(ViewBoxWidth) / static_cast<double>(ViewBoxHeight);
    return static_cast<float>(std::clamp(ratio, -kSvgDocumentSizeLimit, kSvgDocumentSizeLimit));
}

void TGlimmetSvgRendererBase::SetCurrentColor(const TGlimmetWebColor& colour) {
    if (TGlimmetWebColor::Equals(colour, BaseState.CurrentColor)) return;
    BaseState.CurrentColor = colour;
    if (RootElement == nullptr) return;
    ResolveElementStyle(RootState, *RootElement, BaseState);
    // Stops of currentColor may take the host's colour: read again when next asked for.
    if (GradientsUseCurrentColor) Gradients.clear();
}

void TGlimmetSvgRendererBase::SetAnimationTime(double seconds) {
    double time = seconds;
    if (std::isnan(time) || time < 0) time = 0;
    if (time > kMaxAnimationTime) time = kMaxAnimationTime;
    if (time == AnimationTime) return;
    AnimationTime = time;
    AnimationDirty = true;
}

void TGlimmetSvgRendererBase::Clear() {
    ReleaseImages();
    ElementsById.clear();
    Gradients.clear();
    GradientsUseCurrentColor = false;
    Patterns.clear();
    StyleRules.Clear();
    Animations.reset();
    AnimatesPaintServers = false;
    AnimationTime = 0;
    RootElement = nullptr;
    Document.reset();
    // What described the dropped document goes with it, so that a failed load answers no
    // size or aspect of the previous one.
    ViewBoxX = ViewBoxY = ViewBoxWidth = ViewBoxHeight = 0;
    HasIntrinsicSize = false;
    OverflowVisible = false;
    RootState = TGlimmetSvgState{};
}

}  // namespace quenvail::html
