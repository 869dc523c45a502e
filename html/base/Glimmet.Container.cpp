/*
 * Supplies the do-nothing defaults for a host, so that one which overrides none of them has no
 * animations, no canvas and no visible caret. Two routines do real work: SplitText cuts text into
 * words and white space, and TextIndexAtX turns an x position into a byte offset by way of the
 * host's own TextWidth. Both walk the text with DecodeUtf8, whose position counts from 1, so pos -
 * 1 is the byte offset of the next character.
 */
#include "html/base/Glimmet.Container.h"

#include <cmath>

#include "html/base/Glimmet.Utf8.h"

namespace quenvail::html {

namespace {

bool IsSplitSpace(int32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

void TGlimmetContainer::RemoveWebFont(void*) {}

// The outputs are reset first, so values left from an earlier call cannot pass for an answer. This
// default never reports a ratio-only picture.
void TGlimmetContainer::GetImageSizeEx(std::string_view url, std::string_view baseUrl, TGlimmetSize& size,
                                       bool& ratioOnly, float& ratio) {
    size = TGlimmetSize();
    ratioOnly = false;
    ratio = 0;
    GetImageSize(url, baseUrl, size);
}

TGlimmetAnimatedImage* TGlimmetContainer::GetAnimatedImage(std::string_view, std::string_view) { return nullptr; }

TGlimmetAnimationCursorBase* TGlimmetContainer::StartImageAnimation(TGlimmetElement*, TGlimmetAnimatedImage*) {
    return nullptr;
}

void TGlimmetContainer::StopAnimations(TGlimmetAnimationCursorBase*) {}

TGlimmetAnimationCursorBase* TGlimmetContainer::StartSvgAnimation(TGlimmetElement*,
                                                                   std::unique_ptr<TGlimmetSvgAnimTimeline>) {
    return nullptr;  // the timeline is freed on return
}

std::unique_ptr<TGlimmetSvgAnimTimeline> TGlimmetContainer::CreateImageTimeline(std::string_view, std::string_view) {
    return nullptr;
}

bool TGlimmetContainer::OnElementClick(TGlimmetElement*) { return false; }

TGlimmetCanvas* TGlimmetContainer::Canvas() const { return nullptr; }

bool TGlimmetContainer::CaretShown() const { return false; }

void TGlimmetContainer::SplitText(std::string_view source, const TGlimmetSplitTextCallback& callback) {
    // In a valid text each code point's bytes are its encoding, so the pieces are slices.
    std::string repaired;
    // The pieces are views that may point into the local string, so a callback that keeps one
    // beyond its call must copy it.
    const std::string_view text = RepairUtf8(source, repaired);
    size_t start = 0;  // the open word piece is [start, end)
    size_t end = 0;
    const auto flushWord = [&] {
        if (end > start) callback(text.substr(start, end - start), false);
        start = end;
    };
    uint8_t previousClass = 0;
    int32_t previous = 0;
    int64_t pos = 1;
    const auto size = static_cast<int64_t>(text.size());
    while (pos <= size) {
        const auto at = static_cast<size_t>(pos - 1);
        const int32_t c = DecodeUtf8(text, pos);
        if (IsSplitSpace(c)) {
            flushWord();
            if (c == ' ' || c == '\t')
                while (pos <= size && (text[pos - 1] == ' ' || text[pos - 1] == '\t')) ++pos;
            // The next word opens just behind the run: in "ab  c" the run covers bytes 2 and 3, so
            // start and end both become 4.
            start = end = static_cast<size_t>(pos - 1);
            callback(text.substr(at, end - at), true);
            continue;
        }
        const uint8_t cls = CjkClass(c);
        // With no word open, start equals end and the class and character remembered from before
        // the white space are not consulted.
        if (end > start && (cls != previousClass || (cls == 2 && !HangulNoBreak(previous, c)))) flushWord();
        end = static_cast<size_t>(pos - 1);
        previousClass = cls;
        previous = c;
        if (cls == 1) flushWord();
    }
    flushWord();
}

void TGlimmetContainer::PushOpacity(float) {}
void TGlimmetContainer::PopOpacity() {}
void TGlimmetContainer::FillRect(TGlimmetPaintTarget, const TGlimmetPosition&, const TGlimmetWebColor&) {}
void TGlimmetContainer::DrawLine(TGlimmetPaintTarget, float, float, float, float, const TGlimmetWebColor&, float,
                                 uint8_t) {}

int32_t TGlimmetContainer::TextIndexAtX(std::string_view text, TGlimmetFont font, float x) {
    // The empty prefix is the first candidate, at distance |x|. With prefix widths 10 and 20, x =
    // 14 gives distances 14, 4 and 6, so the end of the first character wins.
    float best = std::fabs(x);
    int32_t answer = 0;
    int64_t pos = 1;
    const auto size = static_cast<int64_t>(text.size());
    while (pos <= size) {
        DecodeUtf8(text, pos);
        const auto length = static_cast<int32_t>(pos - 1);
        const float distance = std::fabs(x - TextWidth(text.substr(0, static_cast<size_t>(length)), font));
        // A tie keeps the shorter prefix.
        if (distance < best) {
            best = distance;
            answer = length;
        }
    }
    return answer;
}

}  // namespace quenvail::html
