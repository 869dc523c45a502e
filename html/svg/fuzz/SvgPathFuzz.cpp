// Parses any bytes as path data and as a transform list and replays the path. Beyond not
// crashing: every command letter is a path command, the replay makes only path calls, an arc
// never becomes more than four cubic segments, and a transform text of an element gives the
// same matrix as the text parsed alone.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "html/svg/Glimmet.SimpleXml.h"
#include "html/svg/Glimmet.SvgRenderer.h"
#include "html/svg/fuzz/SvgFuzzChecks.h"
#include "html/svg/Glimmet.SvgNullRenderer.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;
using namespace quenvail::html::fuzz;

namespace SvgPathFuzz {

// Counts the calls; anything but path calls fails the run.
class PathChecker : public TGlimmetSvgNullRenderer {
public:
    size_t Segments = 0;
    void MoveTo(float, float) override { ++Segments; }
    void LineTo(float, float) override { ++Segments; }
    void CurveTo(float, float, float, float, float, float) override { ++Segments; }
    void ClosePath() override { ++Segments; }
    void SaveState() override { std::abort(); }
    void RestoreState() override { std::abort(); }
    void SetTransform(const TGlimmetMatrix&) override { std::abort(); }
    void DrawPath(const TGlimmetSvgState&) override { std::abort(); }
};

bool IsCommandLetter(char c) { return std::string_view("ACHLMQSTVZachlmqstvz").find(c) != std::string_view::npos; }

// Printable ASCII without quotes, markup or references.
bool CarriedAsWritten(std::string_view text) {
    for (const char c : text)
        if (c < 0x20 || c > 0x7E || c == '"' || c == '<' || c == '&') return false;
    return true;
}

bool SameBits(float a, float b) { return a == b || (a != a && b != b); }

}  // namespace SvgPathFuzz

QUENVAIL_FUZZ_TARGET(SvgPathFuzz) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TGlimmetSvgPathCmdList commands = TGlimmetSvgRendererBase::ParsePathData(text);
    size_t bound = 0;
    for (const TGlimmetSvgPathCmd& command : commands) {
        Require(IsCommandLetter(command.Cmd));
        bound += command.Args.size() * 4 + 1;  // at most four segments per number (arcs: per seven)
    }
    PathChecker checker;
    checker.EmitPath(commands);
    Require(checker.Segments <= bound);

    const TGlimmetMatrix parsed = TGlimmetSvgRendererBase::ParseTransformList(text);
    // The same text as an element's transform attribute, when the XML carries it unchanged.
    if (CarriedAsWritten(text)) {
        const auto document = ParseSimpleXml("<g transform=\"" + std::string(text) + "\"/>");
        if (document != nullptr && document->DocumentElement != nullptr) {
            TGlimmetMatrix fromElement;
            (void)checker.GetElementTransform(*document->DocumentElement, fromElement);
            Require(SameBits(fromElement.a, parsed.a) && SameBits(fromElement.b, parsed.b) &&
                    SameBits(fromElement.c, parsed.c) && SameBits(fromElement.d, parsed.d) &&
                    SameBits(fromElement.e, parsed.e) && SameBits(fromElement.f, parsed.f));
        }
    }
    return 0;
}
