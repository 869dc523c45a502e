// Path data, transform lists and basic shapes against svgelements (SvgelementsOracle.h, one
// python process per test): every path, transform and shape of the program's pictures, 200
// icons of the installed themes (fixed seed) and generated well-formed path and transform
// texts give the same absolute geometry. Not generated: an S after a quadratic segment or a T
// after a cubic one, for which svgelements reflects the other kind's control point where SVG
// (and we) take the current point.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "html/svg/Glimmet.SvgRenderer.h"
#include "html/svg/tests/IconThemeSvgFiles.h"
#include "html/svg/tests/RecordingSvgRenderer.h"
#include "html/svg/tests/SvgelementsOracle.h"

namespace quenvail::html {
namespace {

using namespace svgelements;

// Every d of a path element, every transform attribute and every basic shape of the document,
// each shape alone in a viewport of the document's size.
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
        if (IsBasicShape(element->TagName))
            requests.Add('S', ShapeDocument(ShapeOf(*element), renderer.ViewBoxWidth, renderer.ViewBoxHeight), path);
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

TEST(SvgSvgelements, PathsTransformsAndShapesOfPicturesAndThemeIcons) {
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
    EXPECT_GT(outcome.comparedByKind.count('S') != 0 ? outcome.comparedByKind.at('S') : 0, 50u);
    RecordOutcome(outcome);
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

    // A basic shape with positive sizes mostly, and now and then what draws nothing: a zero
    // or negative size, a rect radius left out, written as 0 or beyond half the side, a point
    // list with one pair or an odd number; a third of them transformed. Lengths have no
    // percentages: svgelements takes x-like ones of the viewport height and y-like ones of
    // its width. No radius is negative: svgelements then squares the corners, where we (as
    // SVG) let the other radius serve for both.
    std::string Shape() {
        std::string text;
        switch (Int(0, 5)) {
            case 0: {
                text = "<rect" + Attribute("x", Number()) + Attribute("y", Number()) + Attribute("width", Size()) +
                       Attribute("height", Size());
                const int radii = Int(0, 5);  // none, rx, ry, both, rx with ry 0, rx 0 with ry
                if (radii == 1 || radii == 3 || radii == 4) text += Attribute("rx", Radius());
                if (radii == 2 || radii == 3 || radii == 5) text += Attribute("ry", Radius());
                if (radii == 4) text += Attribute("ry", "0");
                if (radii == 5) text += Attribute("rx", "0");
                break;
            }
            case 1: text = "<circle" + Attribute("cx", Number()) + Attribute("cy", Number()) + Attribute("r", Size()); break;
            case 2: {
                text = "<ellipse" + Attribute("cx", Number()) + Attribute("cy", Number());
                const int radii = Int(0, 9);  // mostly both, now and then one of them
                if (radii != 0) text += Attribute("rx", Size());
                if (radii != 1) text += Attribute("ry", Size());
                break;
            }
            case 3:
                text = "<line";
                for (const char* name : {"x1", "y1", "x2", "y2"})
                    if (Int(0, 7) != 0) text += Attribute(name, Number());
                break;
            default: {
                const int pairs = Int(1, 8);
                text = std::string(Int(0, 1) != 0 ? "<polyline" : "<polygon") + " points=\"" + Numbers(2 * pairs) +
                       (Int(0, 5) == 0 ? Separator() + Number() : "") + "\"";
                break;
            }
        }
        if (Int(0, 2) == 0) text += Attribute("transform", Transform());
        return text + "/>";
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
    static std::string Attribute(const char* name, const std::string& value) {
        return " " + std::string(name) + "=\"" + value + "\"";
    }
    // A size or radius, one in ten of them zero or negative.
    std::string Size() {
        return Int(0, 9) == 0 ? Pick("0-") + "5" : Fixed(std::uniform_real_distribution<double>(0.5, 80)(random_), Int(0, 3));
    }
    std::string Radius() { return Fixed(std::uniform_real_distribution<double>(0.5, 60)(random_), Int(0, 2)); }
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
    RecordOutcome(outcome);
}

TEST(SvgSvgelements, GeneratedShapes) {
    if (!OracleAvailable()) GTEST_SKIP() << "python3 with svgelements is not installed (Debian python3-svgelements)";
    TGenerator generator(56);
    TRequests requests;
    for (int i = 0; i < 2000; ++i)
        requests.Add('S', ShapeDocument(generator.Shape(), 300, 150), "generated shape " + std::to_string(i));
    const TOutcome outcome = RunOracle(requests);
    EXPECT_EQ(outcome.mismatches, 0u);
    EXPECT_EQ(outcome.refused, 0u);
    // Each departure shows up in the set, so the classification stays exercised.
    EXPECT_GT(outcome.Departures(kFlatCorners), 0u);
    EXPECT_GT(outcome.Departures(kEllipseOneRadius), 0u);
    RecordOutcome(outcome);
}

}  // namespace
}  // namespace quenvail::html
