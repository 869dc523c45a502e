// Path data and transform lists against svgelements (path_oracle.py, one python process per
// test): every path and transform of the program's pictures, 200 icons of the installed
// themes (fixed seed) and generated well-formed texts give the same absolute geometry. Lines,
// cubics, quadratics (as their exact cubic) and matrices compare number by number within
// 1e-4 relative; an arc compares by the points svgelements samples along it, each of which
// must lie on our cubic pieces within 1e-4 relative plus the cubic approximation's own error.
// Known departures, counted and not failed: an arc our conversion turns into a line because
// its sweep came out above four quarter turns. Not generated: an S after a quadratic segment
// or a T after a cubic one, for which svgelements reflects the other kind's control point
// where SVG (and we) take the current point.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "html/svg/Glimmet.SvgRenderer.h"
#include "html/svg/tests/IconThemeSvgFiles.h"
#include "html/svg/tests/RecordedLines.h"
#include "html/svg/tests/RecordingSvgRenderer.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

const std::string kOracle = std::string(QUENVAIL_SOURCE_DIR) + "/html/svg/tests/path_oracle.py";
constexpr double kRelative = 1e-4;

bool OracleAvailable() {
    static const bool available =
        testsupport::RunProcess({testsupport::kPython3, "-c", "import svgelements"}).Ok();
    return available;
}

struct TPoint {
    double x = 0, y = 0;
};

bool Near(double ours, double theirs, double slack = 0) {
    return std::fabs(ours - theirs) <= kRelative * std::max(1.0, std::fabs(theirs)) + slack;
}
bool Near(TPoint ours, TPoint theirs, double slack = 0) {
    return Near(ours.x, theirs.x, slack) && Near(ours.y, theirs.y, slack);
}

double SegmentDistance(TPoint p, TPoint a, TPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

TPoint Cubic(const TPoint& p0, const std::vector<double>& c, double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
    return {a * p0.x + b * c[0] + d * c[2] + e * c[4], a * p0.y + b * c[1] + d * c[3] + e * c[5]};
}

// The requests of one run and what each came from, for the messages.
struct TRequests {
    std::vector<std::string> texts;  // "P ..." or "T ..."
    std::vector<std::string> origins;
    void Add(char kind, std::string_view text, std::string origin) {
        // One request per line: line breaks inside attribute values read as spaces in both.
        std::string line = std::string(1, kind) + " " + std::string(text);
        std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        texts.push_back(std::move(line));
        origins.push_back(std::move(origin));
    }
};

struct TOutcome {
    size_t compared = 0, refused = 0, departures = 0, mismatches = 0;
};

// Compares our replay of the path with the oracle's segments; false with a reason.
bool ComparePath(const std::string& data, const std::string& oracle, size_t& departures, std::string& why) {
    test::RecordingSvgRenderer renderer;
    renderer.EmitPath(TGlimmetSvgRendererBase::ParsePathData(data));
    std::vector<test::RecordedLine> ours;
    for (const std::string& line : renderer.Lines) ours.push_back(test::SplitRecordedLine(line));
    std::vector<std::string> theirs;
    std::stringstream parts(oracle);
    for (std::string part; std::getline(parts, part, ';');)
        if (!part.empty()) theirs.push_back(part);

    size_t i = 0;
    TPoint current;  // the end of the last segment, as svgelements has it
    TPoint ourCurrent;
    const auto ourEnd = [](const test::RecordedLine& line, TPoint fallback) {
        const size_t n = line.Numbers.size();
        return n >= 2 ? TPoint{line.Numbers[n - 2], line.Numbers[n - 1]} : fallback;
    };
    for (const std::string& part : theirs) {
        const test::RecordedLine segment = test::SplitRecordedLine(part);
        const std::vector<double>& v = segment.Numbers;
        const char kind = segment.Words.empty() ? '?' : segment.Words[0];
        if (kind == 'A') {
            // Our cubic pieces up to the arc's end point, sampled finely as a polyline.
            const TPoint end{v[v.size() - 2], v[v.size() - 1]};
            std::vector<TPoint> polyline{ourCurrent};
            double extent = 0;
            for (size_t s = 0; s + 1 < v.size(); s += 2)
                extent = std::max(extent, std::hypot(v[s] - v[0], v[s + 1] - v[1]));
            const double slack = 3e-4 * extent;
            size_t pieces = 0;
            while (i < ours.size() && ours[i].Words == "CurveTo" && pieces < 4) {
                const TPoint start = ourCurrent;
                for (int k = 1; k <= 64; ++k) polyline.push_back(Cubic(start, ours[i].Numbers, k / 64.0));
                ourCurrent = ourEnd(ours[i], ourCurrent);
                ++i;
                ++pieces;
                if (Near(ourCurrent, end, slack)) break;
            }
            if (pieces == 0 && i < ours.size() && ours[i].Words == "LineTo") {
                ++departures;  // the conversion fell back to a line
                ourCurrent = ourEnd(ours[i], ourCurrent);
                ++i;
                current = end;
                continue;
            }
            for (size_t s = 0; s + 1 < v.size(); s += 2) {
                const TPoint p{v[s], v[s + 1]};
                double best = 1e300;
                for (size_t k = 0; k + 1 < polyline.size(); ++k)
                    best = std::min(best, SegmentDistance(p, polyline[k], polyline[k + 1]));
                if (!(best <= kRelative * std::max({1.0, std::fabs(p.x), std::fabs(p.y)}) + slack)) {
                    why = "arc sample " + std::to_string(s / 2) + " is " + std::to_string(best) + " off our curve";
                    return false;
                }
            }
            current = end;
            continue;
        }
        if (i >= ours.size()) {
            why = "ours ends before their segment " + part;
            return false;
        }
        const test::RecordedLine& mine = ours[i++];
        std::vector<double> expected = v;
        std::string expectedName;
        switch (kind) {
            case 'M': expectedName = "MoveTo"; break;
            case 'L': expectedName = "LineTo"; break;
            case 'Z': expectedName = "ClosePath"; break;
            case 'C': expectedName = "CurveTo"; break;
            case 'Q': {
                // The cubic with the same curve: controls two thirds of the way to the quadratic one.
                expectedName = "CurveTo";
                const double qx = v[0], qy = v[1], x = v[2], y = v[3];
                expected = {current.x + 2.0 / 3 * (qx - current.x), current.y + 2.0 / 3 * (qy - current.y),
                            x + 2.0 / 3 * (qx - x), y + 2.0 / 3 * (qy - y), x, y};
                break;
            }
            default: why = "unknown segment " + part; return false;
        }
        if (mine.Words != expectedName) {
            why = "ours " + mine.Words + " where theirs is " + part;
            return false;
        }
        if (kind != 'Z') {
            for (size_t n = 0; n < expected.size(); ++n) {
                if (n >= mine.Numbers.size() || !Near(mine.Numbers[n], expected[n])) {
                    why = "number " + std::to_string(n) + " of " + part;
                    return false;
                }
            }
        }
        current = kind == 'Z' ? TPoint{v[0], v[1]} : TPoint{v[v.size() - 2], v[v.size() - 1]};
        ourCurrent = kind == 'Z' ? current : ourEnd(mine, ourCurrent);
    }
    if (i != ours.size()) {
        why = "ours has " + std::to_string(ours.size() - i) + " more calls";
        return false;
    }
    return true;
}

bool CompareTransform(const std::string& text, const std::string& oracle, std::string& why) {
    const TGlimmetMatrix m = TGlimmetSvgRendererBase::ParseTransformList(text);
    const test::RecordedLine theirs = test::SplitRecordedLine(oracle);
    const float ours[] = {m.a, m.b, m.c, m.d, m.e, m.f};
    if (theirs.Numbers.size() != 6) {
        why = "oracle gave " + oracle;
        return false;
    }
    for (size_t n = 0; n < 6; ++n) {
        if (!Near(ours[n], theirs.Numbers[n])) {
            why = "term " + std::to_string(n) + ": ours " + std::to_string(ours[n]) + ", theirs " + oracle;
            return false;
        }
    }
    return true;
}

TOutcome RunOracle(const TRequests& requests) {
    TOutcome outcome;
    testsupport::TempFolder dir("qv-svgpath");
    {
        std::ofstream input(dir / "requests.txt");
        for (const std::string& text : requests.texts) input << text << '\n';
    }
    const testsupport::ExecResult run = testsupport::RunProcess(
        {testsupport::kPython3, kOracle}, testsupport::RunOptions{std::chrono::seconds(300), dir / "requests.txt"});
    EXPECT_TRUE(run.Ok()) << run.Describe();
    std::istringstream lines(run.out);
    size_t index = 0;
    for (std::string answer; std::getline(lines, answer) && index < requests.texts.size(); ++index) {
        if (answer == "ERROR") {
            ++outcome.refused;
            continue;
        }
        const std::string& request = requests.texts[index];
        const std::string text = request.substr(2);
        std::string why;
        const bool same = request[0] == 'P' ? ComparePath(text, answer, outcome.departures, why)
                                            : CompareTransform(text, answer, why);
        ++outcome.compared;
        if (!same && ++outcome.mismatches <= 5)
            ADD_FAILURE() << requests.origins[index] << ": " << why << "\n  text   " << text.substr(0, 300)
                          << "\n  theirs " << answer.substr(0, 300);
    }
    EXPECT_EQ(index, requests.texts.size());
    return outcome;
}

// Every d of a path element and every transform attribute of the document.
void AddDocument(TRequests& requests, const std::string& path) {
    test::RecordingSvgRenderer renderer;
    float width = 0, height = 0;
    if (!renderer.LoadFromString(test::ReadWholeFile(path), width, height)) return;
    std::vector<const TGlimmetXmlElement*> pending{renderer.RootElement};
    while (!pending.empty()) {
        const TGlimmetXmlElement* element = pending.back();
        pending.pop_back();
        if (element->TagName == "path" && !element->GetAttribute("d").empty())
            requests.Add('P', element->GetAttribute("d"), path);
        if (!element->GetAttribute("transform").empty()) requests.Add('T', element->GetAttribute("transform"), path);
        for (const TGlimmetXmlNode* n = element->FirstChild; n != nullptr; n = n->NextSibling)
            if (n->Kind == kXmlElementNode) pending.push_back(static_cast<const TGlimmetXmlElement*>(n));
    }
}

std::vector<std::string> ProgramPictures() {
    std::vector<std::string> files;
    for (const char* folder : {"/resources/icons", "/resources/pictures"})
        for (const auto& entry : std::filesystem::directory_iterator(std::string(QUENVAIL_SOURCE_DIR) + folder))
            if (entry.path().extension() == ".svg") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(SvgSvgelements, PathsAndTransformsOfPicturesAndThemeIcons) {
    if (!OracleAvailable()) GTEST_SKIP() << "python3 with svgelements is not installed (Debian python3-svgelements)";
    TRequests requests;
    for (const std::string& file : ProgramPictures()) AddDocument(requests, file);
    std::vector<std::string> icons = test::IconThemeSvgPaths();
    std::mt19937 random(56);
    std::shuffle(icons.begin(), icons.end(), random);
    icons.resize(std::min<size_t>(icons.size(), 200));
    for (const std::string& file : icons) AddDocument(requests, file);
    const TOutcome outcome = RunOracle(requests);
    EXPECT_EQ(outcome.mismatches, 0u);
    EXPECT_GT(outcome.compared, 100u);
    RecordProperty("compared", int(outcome.compared));
    RecordProperty("refused", int(outcome.refused));
    RecordProperty("departures", int(outcome.departures));
}

// Well-formed path and transform texts of every command and function, absolute and relative,
// with the separators and number forms the grammar allows.
class TGenerator {
public:
    explicit TGenerator(uint32_t seed) : random_(seed) {}

    std::string Path() {
        std::string text = Pick("Mm") + Numbers(2);
        const int commands = Int(1, 12);
        char previous = 'M';
        for (int i = 0; i < commands; ++i) {
            char letter = "MmLlHhVvCcSsQqTtAaZz"[Int(0, 19)];
            // svgelements reflects the last control point of either kind, where SVG takes the
            // current point for an S after a quadratic and a T after a cubic: not generated.
            while (CrossesKinds(previous, letter)) letter = "MmLlHhVvCcSsQqTtAaZz"[Int(0, 19)];
            previous = letter;
            text += Separator() + std::string(1, letter);
            const int groups = letter == 'Z' || letter == 'z' ? 0 : Int(1, 2);
            for (int g = 0; g < groups; ++g) text += Group(letter);
        }
        return text;
    }

    std::string Transform() {
        std::string text;
        const int functions = Int(1, 4);
        for (int i = 0; i < functions; ++i) {
            if (i > 0) text += Int(0, 1) != 0 ? " " : ", ";
            switch (Int(0, 5)) {
                case 0: text += "translate(" + Number() + (Int(0, 1) != 0 ? Separator() + Number() : "") + ")"; break;
                case 1: text += "scale(" + Scale() + (Int(0, 1) != 0 ? Separator() + Scale() : "") + ")"; break;
                case 2:
                    text += "rotate(" + Angle(180) + (Int(0, 1) != 0 ? Separator() + Number() + Separator() + Number() : "") + ")";
                    break;
                case 3: text += "skewX(" + Angle(60) + ")"; break;
                case 4: text += "skewY(" + Angle(60) + ")"; break;
                default:
                    text += "matrix(" + Scale() + Separator() + Scale() + Separator() + Scale() + Separator() + Scale() +
                            Separator() + Number() + Separator() + Number() + ")";
                    break;
            }
        }
        return text;
    }

private:
    static bool IsOneOf(char c, const char* letters) { return std::strchr(letters, c) != nullptr; }
    static bool CrossesKinds(char previous, char letter) {
        return (IsOneOf(letter, "Ss") && IsOneOf(previous, "QqTt")) || (IsOneOf(letter, "Tt") && IsOneOf(previous, "CcSs"));
    }
    int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::string Pick(const char* letters) { return std::string(1, letters[Int(0, int(std::strlen(letters)) - 1)]); }
    std::string Separator() { return std::string(Int(0, 2) == 0 ? "," : " "); }
    std::string Fixed(double value, int decimals) {
        std::ostringstream text;
        text.setf(std::ios::fixed);
        text.precision(decimals);
        text << value;
        return text.str();
    }
    std::string Number() { return Fixed(std::uniform_real_distribution<double>(-100, 100)(random_), Int(0, 3)); }
    std::string Scale() { return Fixed(std::uniform_real_distribution<double>(0.2, 3)(random_), 2); }
    std::string Angle(double limit) { return Fixed(std::uniform_real_distribution<double>(-limit, limit)(random_), 1); }
    std::string Numbers(int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += (i > 0 ? Separator() : " ") + Number();
        return text;
    }
    std::string Group(char letter) {
        switch (letter) {
            case 'H': case 'h': case 'V': case 'v': return Numbers(1);
            case 'C': case 'c': return Numbers(6);
            case 'S': case 's': case 'Q': case 'q': return Numbers(4);
            case 'A': case 'a': {
                const auto radius = [&] { return Fixed(std::uniform_real_distribution<double>(1, 60)(random_), 1); };
                return " " + radius() + Separator() + radius() + Separator() + Angle(180) + " " + Pick("01") + " " +
                       Pick("01") + Numbers(2);
            }
            default: return Numbers(2);
        }
    }

    std::mt19937 random_;
};

TEST(SvgSvgelements, GeneratedPathsAndTransforms) {
    if (!OracleAvailable()) GTEST_SKIP() << "python3 with svgelements is not installed (Debian python3-svgelements)";
    TGenerator generator(56);
    TRequests requests;
    for (int i = 0; i < 2000; ++i) requests.Add('P', generator.Path(), "generated path " + std::to_string(i));
    for (int i = 0; i < 1000; ++i) requests.Add('T', generator.Transform(), "generated transform " + std::to_string(i));
    const TOutcome outcome = RunOracle(requests);
    EXPECT_EQ(outcome.mismatches, 0u);
    EXPECT_EQ(outcome.refused, 0u);
    RecordProperty("compared", int(outcome.compared));
    RecordProperty("departures", int(outcome.departures));
}

}  // namespace
}  // namespace quenvail::html
