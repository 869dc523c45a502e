// The container's own behaviour: text cut into words and white space, the boundary index
// at a position, and the defaults of the operations a host need not implement.

#include "html/dom/Glimmet.Container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/dom/tests/RecordingContainer.h"

namespace quenvail::html {
namespace {

using testing::RecordingContainer;

std::string Pieces(TGlimmetContainer& container, std::string_view text) {
    std::string out;
    container.SplitText(text, [&](std::string_view piece, bool isSpace) {
        out += isSpace ? "[s:" : "[w:";
        for (char c : piece) {
            if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else if (c == '\t') out += "\\t";
            else if (c == '\f') out += "\\f";
            else out += c;
        }
        out += "]";
    });
    return out;
}

TEST(ContainerTest, SplitTextPieces) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"a  b", "[w:a][s:  ][w:b]"},
        {"a\r\nb", "[w:a][s:\\r][s:\\n][w:b]"},
        {" \t \tword\t", "[s: \\t \\t][w:word][s:\\t]"},
        {"x\f\fy", "[w:x][s:\\f][s:\\f][w:y]"},
        {" \n ", "[s: ][s:\\n][s: ]"},
        {"ab\xE6\xBC\xA2\xE5\xAD\x97" "cd", "[w:ab][w:\xE6\xBC\xA2][w:\xE5\xAD\x97][w:cd]"},  // two ideographs
        {"\xEF\xBC\xA1\xEF\xBC\xA2", "[w:\xEF\xBC\xA1][w:\xEF\xBC\xA2]"},                    // full-width A B
        {"\xEA\xB0\x80\xEB\x82\x98", "[w:\xEA\xB0\x80][w:\xEB\x82\x98]"},                    // two LV syllables
        {"\xE1\x84\x80\xE1\x85\xA1", "[w:\xE1\x84\x80\xE1\x85\xA1]"},                        // L then V: one
        {"\xEA\xB0\x80z", "[w:\xEA\xB0\x80][w:z]"},                                          // Hangul, then Latin
        {"a\xFF" "b c", "[w:a\xEF\xBF\xBD" "b][s: ][w:c]"},                                   // ill-formed byte
        {"\xE3\x81\x82 \xE3\x81\x84", "[w:\xE3\x81\x82][s: ][w:\xE3\x81\x84]"},              // kana
    };
    RecordingContainer container;
    for (const auto& c : cases) EXPECT_EQ(Pieces(container, c.text), c.expected) << c.text;
}

TEST(ContainerTest, TextIndexAtXPicksTheNearestBoundary) {
    RecordingContainer container;  // 8 pixels per code point
    const struct {
        const char* text;
        float x;
        int32_t expected;
    } cases[] = {
        {"abc", -5, 0},  {"abc", 0, 0},   {"abc", 3.9f, 0}, {"abc", 5, 1},     {"abc", 11, 1},
        {"abc", 13, 2},  {"abc", 24, 3},  {"abc", 500, 3},  {"", 40, 0},       {"\xC3\xA9\xE6\xBC\xA2", 9, 2},
        {"\xC3\xA9\xE6\xBC\xA2", 15, 5},  {"a\xFF", 30, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(container.TextIndexAtX(c.text, 1, c.x), c.expected) << c.text << " " << c.x;
    // Equal distances keep the earlier boundary: only a strictly nearer one wins.
    EXPECT_EQ(container.TextIndexAtX("ab", 1, 4), 0);
    EXPECT_EQ(container.TextIndexAtX("ab", 1, 12), 1);
}

class SizedContainer : public RecordingContainer {
public:
    void GetImageSize(std::string_view, std::string_view, TGlimmetSize& size) override { size = MakeSize(20, 10); }
};

TEST(ContainerTest, DefaultsOfTheOptionalOperations) {
    SizedContainer container;
    EXPECT_EQ(container.ClickTrigger, TGlimmetClickTrigger::pctMouseUp);
    TGlimmetSize size;
    bool ratioOnly = true;
    float ratio = 5;
    container.GetImageSizeEx("a.png", "", size, ratioOnly, ratio);
    EXPECT_EQ(size.width, 20);
    EXPECT_EQ(size.height, 10);
    EXPECT_FALSE(ratioOnly);
    EXPECT_EQ(ratio, 0);

    // The base takes every timeline handed to it and answers no cursor (a leak would show
    // under the leak checker).
    auto timeline = std::make_unique<TGlimmetSvgAnimTimeline>();
    timeline->Timings.resize(3);
    EXPECT_EQ(container.StartSvgAnimation(nullptr, std::move(timeline)), nullptr);
    EXPECT_EQ(container.CreateImageTimeline("a.svg", ""), nullptr);
    EXPECT_EQ(container.GetAnimatedImage("a.gif", ""), nullptr);
    EXPECT_EQ(container.StartImageAnimation(nullptr, nullptr), nullptr);

    TGlimmetContainer& base = container;
    EXPECT_FALSE(base.OnElementClick(nullptr));
    container.TakeClicks = true;
    EXPECT_TRUE(base.OnElementClick(nullptr));
    EXPECT_EQ(container.Log.back(), "OnElementClick nil");
}

}  // namespace
}  // namespace quenvail::html
