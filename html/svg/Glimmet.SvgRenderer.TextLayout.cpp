// Text layout: text elements and their tspans as runs on a pen that advances by each run's
// measured width, chunks aligned by text-anchor, tspans placed by x, y, dx and dy (several x
// values placing characters one by one), and the SVG 1.1 white-space rules across text nodes.
#include <string>

#include "html/base/Glimmet.Utf8.h"
#include "html/svg/Glimmet.SvgDrawingFrame.h"
#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

namespace {

// How far the white-space rules look for the text around a run before giving up.
constexpr int kWhiteSpaceWalkSteps = 64;

const TGlimmetXmlElement* AsElement(const TGlimmetXmlNode* node) {
    return node != nullptr && node->Kind == kXmlElementNode ? static_cast<const TGlimmetXmlElement*>(node) : nullptr;
}

bool IsTspan(const TGlimmetXmlNode* node) {
    const TGlimmetXmlElement* element = AsElement(node);
    return element != nullptr && element->TagName == "tspan";
}

// Line breaks and tabs: preserved space turns each into a space; the default drops line breaks,
// turns tabs into spaces and lets a space in only after a character that is not one.
std::string NormalizeSpace(std::string_view text, bool preserve) {
    std::string run;
    run.reserve(text.size());
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            if (preserve) run += ' ';
            continue;
        }
        if (c == '\t') c = ' ';
        if (!preserve && c == ' ' && !run.empty() && run.back() == ' ') continue;
        run += c;
    }
    return run;
}

bool EndsWithSpace(std::string_view text) { return !text.empty() && text.back() == ' '; }

// Whether the text chunk ends after the run: no text follows before the end of the text
// element, or a tspan with its own x starts a new chunk right after a lone space.
bool ChunkEndsAfter(const TGlimmetXmlNode& textNode, std::string_view run) {
    const TGlimmetXmlNode* node = &textNode;
    for (int step = 0; step < kWhiteSpaceWalkSteps; ++step) {
        if (node->NextSibling != nullptr) {
            node = node->NextSibling;
            while (const TGlimmetXmlElement* element = AsElement(node)) {
                if (run == " " && !element->GetAttribute("x").empty()) return true;
                if (element->FirstChild == nullptr) break;
                node = element->FirstChild;
            }
            if (node->Kind == kXmlTextNode) {
                const std::string next = NormalizeSpace(node->Text, false);
                if (!next.empty() && next != " ") return false;
            }
            continue;
        }
        const TGlimmetXmlElement* parent = AsElement(node->ParentNode);
        if (parent == nullptr) return false;
        if (parent->TagName != "tspan") return parent->TagName == "text";
        node = parent;
    }
    return false;  // undecided: the space stays
}

// Whether the text before the run ends with a space or there is none within the text element.
bool PrecededBySpaceOrNothing(const TGlimmetXmlNode& textNode) {
    const TGlimmetXmlNode* node = &textNode;
    for (int step = 0; step < kWhiteSpaceWalkSteps; ++step) {
        if (node->PreviousSibling == nullptr) {
            if (!IsTspan(node->ParentNode)) return true;
            node = node->ParentNode;
            continue;
        }
        node = node->PreviousSibling;
        while (AsElement(node) != nullptr && node->LastChild != nullptr) node = node->LastChild;
        if (node->Kind != kXmlTextNode) continue;
        const std::string before = NormalizeSpace(node->Text, false);
        if (before.empty()) continue;
        return EndsWithSpace(before);
    }
    return false;  // undecided: the space stays
}

bool HasAttribute(const TGlimmetSvgRendererBase& renderer, const TGlimmetXmlElement& element, std::string_view name) {
    return !renderer.GetSvgAttribute(&element, name).empty();
}

float FontLength(const TGlimmetSvgRendererBase& renderer, const TGlimmetXmlElement& element, std::string_view name,
                 const TGlimmetSvgState& state) {
    return ParseFontRelativeLength(renderer.GetSvgAttribute(&element, name), state.FontSize);
}

float Advance(float x, float width) { return float(double(x) + width); }

// The chunk's width, the walk stopping for good at a tspan with its own x.
float MeasureChunk(TGlimmetSvgRendererBase& renderer, const TGlimmetXmlElement& element,
                   const TGlimmetSvgState& state, bool& stop) {
    double width = 0;
    for (const TGlimmetXmlNode* node = element.FirstChild; node != nullptr && !stop; node = node->NextSibling) {
        if (node->Kind == kXmlTextNode) {
            const std::string run = TGlimmetSvgRendererBase::PrepareTextRun(*node, state.PreserveSpace);
            if (!run.empty()) width += renderer.MeasureText(run, state);
        } else if (IsTspan(node)) {
            const auto& tspan = static_cast<const TGlimmetXmlElement&>(*node);
            if (HasAttribute(renderer, tspan, "x")) {
                stop = true;  // a new chunk starts there
                break;
            }
            TGlimmetSvgState ts;
            renderer.ResolveElementStyle(ts, tspan, state);
            width += MeasureChunk(renderer, tspan, ts, stop);
        }
    }
    return float(width);
}

}  // namespace

void TGlimmetSvgRendererBase::DrawTextElement(const TGlimmetXmlElement& element, const TGlimmetSvgState& state) {
    if (TrimSvgBlanks(CollectText(element)).empty()) return;
    // A list in x or y reads as no length: 0.
    float x = ParseFontRelativeLength(GetSvgAttribute(&element, "x", "0"), state.FontSize);
    float y = ParseFontRelativeLength(GetSvgAttribute(&element, "y", "0"), state.FontSize);
    if (HasAttribute(*this, element, "dx")) x = Advance(x, FontLength(*this, element, "dx", state));
    if (HasAttribute(*this, element, "dy")) y = Advance(y, FontLength(*this, element, "dy", state));
    TGlimmetSvgDrawingFrame frame(*this, element, state);
    DrawAnchoredChunk(element, state, x, y);
}

void TGlimmetSvgRendererBase::DrawAnchoredChunk(const TGlimmetXmlElement& element, const TGlimmetSvgState& state,
                                                float& x, float& y) {
    const float width = MeasureTextChunk(element, state);
    if (state.TextAnchor == TGlimmetSvgTextAnchor::Middle) x = float(double(x) - double(width) / 2);
    if (state.TextAnchor == TGlimmetSvgTextAnchor::End) x = float(double(x) - width);
    DrawTextChildren(element, state, x, y);
}

float TGlimmetSvgRendererBase::MeasureTextChunk(const TGlimmetXmlElement& element, const TGlimmetSvgState& state) {
    bool stop = false;
    return MeasureChunk(*this, element, state, stop);
}

void TGlimmetSvgRendererBase::DrawTextChildren(const TGlimmetXmlElement& element, const TGlimmetSvgState& state,
                                               float& x, float& y) {
    for (const TGlimmetXmlNode* node = element.FirstChild; node != nullptr; node = node->NextSibling) {
        if (node->Kind == kXmlTextNode) {
            const std::string run = PrepareTextRun(*node, state.PreserveSpace);
            if (run.empty()) continue;
            if (!state.Hidden) DrawTextRun(run, state, x, y);
            x = Advance(x, MeasureText(run, state));  // hidden runs take their space too
            continue;
        }
        if (!IsTspan(node)) continue;
        const auto& tspan = static_cast<const TGlimmetXmlElement&>(*node);
        TGlimmetSvgState ts;
        ResolveElementStyle(ts, tspan, state);
        y = Advance(y, ts.BaselineShift);
        const bool hasY = HasAttribute(*this, tspan, "y"), hasDx = HasAttribute(*this, tspan, "dx"),
                   hasDy = HasAttribute(*this, tspan, "dy");
        if (HasAttribute(*this, tspan, "x")) {
            TGlimmetSingleArray xs;
            ParseNumberList(GetSvgAttribute(&tspan, "x"), xs);
            if (xs.size() < 2) {
                // A chunk of its own, anchored on its own.
                float x0 = xs.empty() ? 0 : xs[0];
                float y0 = hasY ? FontLength(*this, tspan, "y", ts) : y;
                if (hasDx) x0 = Advance(x0, FontLength(*this, tspan, "dx", ts));
                if (hasDy) y0 = Advance(y0, FontLength(*this, tspan, "dy", ts));
                DrawAnchoredChunk(tspan, ts, x0, y0);
                x = x0;
                y = y0;
            } else {
                TGlimmetSingleArray ys;
                if (hasY)
                    ParseNumberList(GetSvgAttribute(&tspan, "y"), ys);
                else
                    ys.push_back(y);
                const float d = hasDx ? FontLength(*this, tspan, "dx", ts) : 0;
                const float e = hasDy ? FontLength(*this, tspan, "dy", ts) : 0;
                DrawPositionedChars(tspan, ts, xs, ys, x, y, d, e);
            }
        } else {
            if (hasY) y = FontLength(*this, tspan, "y", ts);
            if (hasDx) x = Advance(x, FontLength(*this, tspan, "dx", ts));
            if (hasDy) y = Advance(y, FontLength(*this, tspan, "dy", ts));  // not undone afterwards
            DrawTextChildren(tspan, ts, x, y);
        }
        y = float(double(y) - ts.BaselineShift);
    }
}

void TGlimmetSvgRendererBase::DrawPositionedChars(const TGlimmetXmlElement& tspan, const TGlimmetSvgState& ts,
                                                  const TGlimmetSingleArray& xs, const TGlimmetSingleArray& ys,
                                                  float& x, float& y, float dx, float dy) {
    // Raw characters: no white-space rule applies, and nested tspans share this state.
    const std::string text = CollectText(tspan);
    if (text.empty()) return;
    int64_t pos = 1;
    size_t placed = 0;
    std::string last;
    float lastX = 0, lastY = y;
    while (pos <= int64_t(text.size()) && placed < xs.size()) {
        const int32_t codePoint = DecodeUtf8(text, pos);
        if (codePoint == 0) break;
        last.clear();
        AppendUtf8(last, codePoint);
        lastX = Advance(xs[placed], dx);
        lastY = Advance(placed < ys.size() ? ys[placed] : (ys.empty() ? y : ys.back()), dy);
        if (!ts.Hidden) DrawTextRun(last, ts, lastX, lastY);
        ++placed;
    }
    if (pos > int64_t(text.size())) {
        x = placed == 0 ? 0 : Advance(lastX, MeasureText(last, ts));
    } else {
        // More characters than x values: the rest follows the last one as one run.
        const std::string_view rest = std::string_view(text).substr(size_t(pos - 1));
        const float restX = placed == 0 ? x : Advance(lastX, MeasureText(last, ts));
        if (!ts.Hidden) DrawTextRun(rest, ts, restX, lastY);
        x = Advance(restX, MeasureText(rest, ts));
    }
    y = lastY;
}

std::string TGlimmetSvgRendererBase::PrepareTextRun(const TGlimmetXmlNode& textNode, bool preserve) {
    std::string run = NormalizeSpace(textNode.Text, preserve);
    if (preserve) return run;
    // The end first: a trailing space before the end of the chunk goes.
    if (EndsWithSpace(run) && ChunkEndsAfter(textNode, run)) run.pop_back();
    if (!run.empty() && run.front() == ' ' && PrecededBySpaceOrNothing(textNode)) run.erase(0, 1);
    return run;
}

}  // namespace quenvail::html
