#pragma once
// The svgelements differential (path_oracle.py, one python process per run): requests for
// path data (P), transform lists (T) and documents holding one basic shape (S) go to the
// oracle in one batch, and each answer is compared with what our code makes of the same text.
// Lines, cubics, quadratics (as their exact cubic) and matrices compare number by number
// within 1e-4 relative; an arc compares by the points svgelements samples along it, each of
// which must lie on our cubic pieces within 1e-4 relative plus the cubic approximation's own
// error.
//
// Departures, counted by reason and not failed:
// - an arc our conversion turns into a line because its sweep came out above four quarter turns;
// - a rect with one radius written as 0 and the other above 0: we keep the rounded outline
//   with flat corners (the same outline, in more pieces, from another start point) where
//   svgelements draws the plain rectangle; checked as the same outline;
// - an ellipse with only one of rx and ry: we draw nothing where svgelements invents the
//   other radius;
// - a negative width, height or radius: nothing is drawn, as SVG has it, where svgelements
//   draws the shape.
// A circle or ellipse of ours starts at the top where svgelements starts at the right end
// (both clockwise on screen): ours is compared from the right end, piece by piece.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "html/svg/Glimmet.SimpleXml.h"
#include "html/svg/Glimmet.SvgRenderer.h"
#include "html/svg/tests/RecordedLines.h"
#include "html/svg/tests/RecordingSvgRenderer.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html::svgelements {

inline const std::string kOracle = std::string(QUENVAIL_SOURCE_DIR) + "/html/svg/tests/path_oracle.py";
constexpr double kRelative = 1e-4;

inline bool OracleAvailable() {
    static const bool available =
        testsupport::RunProcess({testsupport::kPython3, "-c", "import svgelements"}).Ok();
    return available;
}

struct TPoint {
    double x = 0, y = 0;
};

inline bool Near(double ours, double theirs, double slack = 0) {
    return std::fabs(ours - theirs) <= kRelative * std::max(1.0, std::fabs(theirs)) + slack;
}
inline bool Near(TPoint ours, TPoint theirs, double slack = 0) {
    return Near(ours.x, theirs.x, slack) && Near(ours.y, theirs.y, slack);
}

inline double SegmentDistance(TPoint p, TPoint a, TPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

inline TPoint Cubic(const TPoint& p0, const std::vector<double>& c, double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
    return {a * p0.x + b * c[0] + d * c[2] + e * c[4], a * p0.y + b * c[1] + d * c[3] + e * c[5]};
}

// The requests of one run and what each came from, for the messages.
struct TRequests {
    std::vector<std::string> texts;  // "P ...", "T ..." or "S ..."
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
    size_t compared = 0, refused = 0, mismatches = 0;
    std::map<char, size_t> comparedByKind;  // 'P', 'T', 'S'
    std::map<std::string, size_t> departures;  // by reason
    size_t Departures(const std::string& reason) const {
        const auto found = departures.find(reason);
        return found == departures.end() ? 0 : found->second;
    }
};

inline const std::string kArcAsLine = "arc_as_line";
inline const std::string kFlatCorners = "rect_flat_corners";
inline const std::string kEllipseOneRadius = "ellipse_one_radius";
inline const std::string kNegativeSize = "negative_size";

inline std::vector<test::RecordedLine> SplitSegments(const std::string& oracle) {
    std::vector<test::RecordedLine> segments;
    std::stringstream parts(oracle);
    for (std::string part; std::getline(parts, part, ';');)
        if (!part.empty()) segments.push_back(test::SplitRecordedLine(part));
    return segments;
}

inline std::string SegmentText(const test::RecordedLine& segment) {
    std::string text = segment.Words;
    for (size_t n = 0; n < segment.Numbers.size() && n < 6; ++n) text += " " + std::to_string(segment.Numbers[n]);
    return text;
}

// Compares our outline (MoveTo, LineTo, CurveTo and ClosePath lines) with the oracle's
// segments; false with a reason. An arc that we drew as a line counts a departure. The
// cubic approximation's own error is allowed for along each arc, widened by `stretch` where
// our outline went through a transform that stretches one direction more than another.
inline bool CompareOutline(const std::vector<test::RecordedLine>& ours, const std::string& oracle, TOutcome& outcome,
                           std::string& why, double stretch = 1) {
    size_t i = 0;
    TPoint current;  // the end of the last segment, as svgelements has it
    TPoint ourCurrent;
    const auto ourEnd = [](const test::RecordedLine& line, TPoint fallback) {
        const size_t n = line.Numbers.size();
        return n >= 2 ? TPoint{line.Numbers[n - 2], line.Numbers[n - 1]} : fallback;
    };
    for (const test::RecordedLine& segment : SplitSegments(oracle)) {
        const std::vector<double>& v = segment.Numbers;
        const char kind = segment.Words.empty() ? '?' : segment.Words[0];
        if (kind == 'A') {
            // Our cubic pieces up to the arc's end point, sampled finely as a polyline.
            const TPoint end{v[v.size() - 2], v[v.size() - 1]};
            std::vector<TPoint> polyline{ourCurrent};
            double extent = 0;
            for (size_t s = 0; s + 1 < v.size(); s += 2)
                extent = std::max(extent, std::hypot(v[s] - v[0], v[s + 1] - v[1]));
            const double slack = 3e-4 * extent * stretch;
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
                ++outcome.departures[kArcAsLine];  // the conversion fell back to a line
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
            why = "ours ends before their segment " + SegmentText(segment);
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
            default: why = "unknown segment " + SegmentText(segment); return false;
        }
        if (mine.Words != expectedName) {
            why = "ours " + mine.Words + " where theirs is " + SegmentText(segment);
            return false;
        }
        if (kind != 'Z') {
            for (size_t n = 0; n < expected.size(); ++n) {
                if (n >= mine.Numbers.size() || !Near(mine.Numbers[n], expected[n])) {
                    why = "number " + std::to_string(n) + " of " + SegmentText(segment);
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

inline std::vector<test::RecordedLine> SplitLines(const std::vector<std::string>& lines) {
    std::vector<test::RecordedLine> split;
    for (const std::string& line : lines) split.push_back(test::SplitRecordedLine(line));
    return split;
}

inline bool ComparePath(const std::string& data, const std::string& oracle, TOutcome& outcome, std::string& why) {
    test::RecordingSvgRenderer renderer;
    renderer.EmitPath(TGlimmetSvgRendererBase::ParsePathData(data));
    return CompareOutline(SplitLines(renderer.Lines), oracle, outcome, why);
}

inline bool CompareTransform(const std::string& text, const std::string& oracle, std::string& why) {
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

// ---- Basic shapes.

// The attributes that make a basic shape's geometry; the rest of an element is left behind.
inline constexpr const char* kShapeAttributes[] = {"x",  "y",  "width", "height", "rx", "ry", "cx",     "cy",
                                                   "r",  "x1", "y1",    "x2",     "y2", "points", "transform"};

inline bool IsBasicShape(std::string_view tag) {
    return tag == "rect" || tag == "circle" || tag == "ellipse" || tag == "line" || tag == "polyline" ||
           tag == "polygon";
}

inline std::string EscapedAttribute(std::string_view value) {
    std::string text;
    for (const char c : value) {
        if (c == '&') text += "&amp;";
        else if (c == '<') text += "&lt;";
        else if (c == '"') text += "&quot;";
        else text += c;
    }
    return text;
}

// A document of the one shape in a viewport of that size, stroked so that a line draws too.
inline std::string ShapeDocument(std::string_view shape, float viewportWidth, float viewportHeight) {
    return R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" + test::FloatText(viewportWidth) + R"(" height=")" +
           test::FloatText(viewportHeight) + R"(" stroke="black">)" + std::string(shape) + "</svg>";
}

// The element written anew with only its geometry attributes.
inline std::string ShapeOf(const TGlimmetXmlElement& element) {
    std::string text = "<" + std::string(element.TagName);
    for (const char* name : kShapeAttributes)
        if (const std::string_view value = element.GetAttribute(name); !value.empty())
            text += " " + std::string(name) + "=\"" + EscapedAttribute(value) + "\"";
    return text + "/>";
}

struct TAffine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    [[nodiscard]] TPoint Apply(TPoint p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // The largest stretch of a direction over the smallest: 1 for a similarity.
    [[nodiscard]] double Stretch() const {
        const double sum = a * a + b * b + c * c + d * d, determinant = std::fabs(a * d - b * c);
        const double largest = std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * determinant * determinant))) / 2);
        return largest > 0 ? largest * largest / std::max(determinant, 1e-12) : 1;
    }
    // This transform applied after m.
    [[nodiscard]] TAffine After(const TAffine& m) const {
        return {a * m.a + c * m.b, b * m.a + d * m.b, a * m.c + c * m.d, b * m.c + d * m.d, a * m.e + c * m.f + e,
                b * m.e + d * m.f + f};
    }
};

// A circle's or ellipse's four quarters from the right end, as svgelements orders them.
inline void StartEllipseAtRightEnd(std::vector<test::RecordedLine>& outline) {
    if (outline.size() != 6 || outline[0].Words != "MoveTo" || outline[5].Words != "ClosePath") return;
    for (size_t q = 1; q <= 4; ++q)
        if (outline[q].Words != "CurveTo" || outline[q].Numbers.size() != 6) return;
    const std::vector<double> right = outline[1].Numbers;
    std::rotate(outline.begin() + 1, outline.begin() + 2, outline.begin() + 5);
    outline[0].Numbers = {right[4], right[5]};
}

struct TShapeOutline {
    std::vector<test::RecordedLine> outline;
    TAffine transform;  // the shape's, applied to the outline
};

// The outline our walk draws for the document's one shape, in the document's coordinates.
inline TShapeOutline OurShapeOutline(const std::string& document, std::string_view tag) {
    test::RecordingSvgRenderer renderer;
    float width = 0, height = 0;
    if (!renderer.LoadFromString(document, width, height)) return {};
    renderer.DrawDocument();
    TAffine transform;
    std::vector<test::RecordedLine> outline;
    for (const std::string& line : renderer.Lines) {
        test::RecordedLine split = test::SplitRecordedLine(line);
        const std::vector<double>& n = split.Numbers;
        if (split.Words == "SetTransform" && n.size() == 6) transform = transform.After({n[0], n[1], n[2], n[3], n[4], n[5]});
        if (split.Words == "MoveTo" || split.Words == "LineTo" || split.Words == "CurveTo" || split.Words == "ClosePath")
            outline.push_back(std::move(split));
    }
    if (tag == "circle" || tag == "ellipse") StartEllipseAtRightEnd(outline);
    for (test::RecordedLine& line : outline) {
        for (size_t k = 0; k + 1 < line.Numbers.size(); k += 2) {
            const TPoint p = transform.Apply({line.Numbers[k], line.Numbers[k + 1]});
            line.Numbers[k] = p.x;
            line.Numbers[k + 1] = p.y;
        }
    }
    return {std::move(outline), transform};
}

// Whether every point of ours (ends and control points) lies on their straight outline, and
// every corner of theirs is a point of ours.
inline bool SameStraightOutline(const std::vector<test::RecordedLine>& ours, const std::string& oracle) {
    std::vector<TPoint> corners;
    for (const test::RecordedLine& segment : SplitSegments(oracle)) {
        if (segment.Words != "M" && segment.Words != "L" && segment.Words != "Z") return false;
        if (segment.Numbers.size() == 2) corners.push_back({segment.Numbers[0], segment.Numbers[1]});
    }
    if (corners.size() < 2) return false;
    std::vector<TPoint> points;
    for (const test::RecordedLine& line : ours)
        for (size_t k = 0; k + 1 < line.Numbers.size(); k += 2) points.push_back({line.Numbers[k], line.Numbers[k + 1]});
    const auto tolerance = [](TPoint p) { return kRelative * std::max({1.0, std::fabs(p.x), std::fabs(p.y)}); };
    for (const TPoint& p : points) {
        double best = 1e300;
        for (size_t k = 0; k + 1 < corners.size(); ++k) best = std::min(best, SegmentDistance(p, corners[k], corners[k + 1]));
        if (!(best <= tolerance(p))) return false;
    }
    for (const TPoint& corner : corners) {
        const bool found = std::any_of(points.begin(), points.end(), [&](TPoint p) { return Near(p, corner); });
        if (!found) return false;
    }
    return true;
}

inline bool HasNegativeSize(const TGlimmetXmlElement& shape) {
    for (const char* name : {"width", "height", "r", "rx", "ry"})
        if (shape.GetAttribute(name).starts_with('-')) return true;
    return false;
}

// Whether the oracle's outline draws anything: a lone move draws nothing, as our nothing.
inline bool DrawsNothing(const std::string& oracle) {
    for (const test::RecordedLine& segment : SplitSegments(oracle))
        if (segment.Words != "M" && segment.Words != "Z") return false;
    return true;
}

inline bool CompareShape(const std::string& document, const std::string& oracle, TOutcome& outcome, std::string& why) {
    const std::unique_ptr<TGlimmetXmlDocument> parsed = ParseSimpleXml(document);
    const TGlimmetXmlElement* root = parsed != nullptr ? parsed->DocumentElement : nullptr;
    const TGlimmetXmlNode* node = root != nullptr ? root->FirstChild : nullptr;
    if (node == nullptr || node->Kind != kXmlElementNode) {
        why = "no shape in the request";
        return false;
    }
    const auto& shape = static_cast<const TGlimmetXmlElement&>(*node);
    const TShapeOutline drawn = OurShapeOutline(document, shape.TagName);
    const std::vector<test::RecordedLine>& ours = drawn.outline;
    if (ours.empty() && DrawsNothing(oracle)) return true;
    if (ours.empty() && shape.TagName == "ellipse" &&
        (shape.GetAttribute("rx").empty() || shape.GetAttribute("ry").empty())) {
        ++outcome.departures[kEllipseOneRadius];
        return true;
    }
    if (ours.empty() && HasNegativeSize(shape)) {
        ++outcome.departures[kNegativeSize];
        return true;
    }
    if (CompareOutline(ours, oracle, outcome, why, drawn.transform.Stretch())) return true;
    const bool rounded = std::any_of(ours.begin(), ours.end(), [](const auto& line) { return line.Words == "CurveTo"; });
    if (shape.TagName == "rect" && rounded && SameStraightOutline(ours, oracle)) {
        ++outcome.departures[kFlatCorners];
        return true;
    }
    return false;
}

// ---- Running the oracle.

inline TOutcome RunOracle(const TRequests& requests) {
    TOutcome outcome;
    testsupport::TempFolder dir("qv-svgelements");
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
        const bool same = request[0] == 'P'   ? ComparePath(text, answer, outcome, why)
                          : request[0] == 'S' ? CompareShape(text, answer, outcome, why)
                                              : CompareTransform(text, answer, why);
        ++outcome.compared;
        ++outcome.comparedByKind[request[0]];
        if (!same && ++outcome.mismatches <= 5)
            ADD_FAILURE() << requests.origins[index] << ": " << why << "\n  text   " << text.substr(0, 300)
                          << "\n  theirs " << answer.substr(0, 300);
    }
    EXPECT_EQ(index, requests.texts.size());
    return outcome;
}

// The departures of the run as test properties, one per reason.
inline void RecordOutcome(const TOutcome& outcome) {
    ::testing::Test::RecordProperty("compared", int(outcome.compared));
    ::testing::Test::RecordProperty("refused", int(outcome.refused));
    for (const auto& [kind, count] : outcome.comparedByKind)
        ::testing::Test::RecordProperty(kind == 'P' ? "paths" : kind == 'T' ? "transforms" : "shapes", int(count));
    for (const auto& [reason, count] : outcome.departures) ::testing::Test::RecordProperty(reason, int(count));
}

}  // namespace quenvail::html::svgelements
