#include "html/base/Glimmet.StringIds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace quenvail::html;

namespace {

// Other code compares these members by number.
static_assert(psid_a == 0 && psid_annotation_xml == 151);
static_assert(psid__tag_before == 152 && psid__tag_after == 153);
static_assert(psid_before == 154 && psid_root == 156 && psid_empty == 177);
static_assert(psid_background == 178 && psid__glimmet_border_spacing_x == 196 && psid_counter_increment == 338);
static_assert(psid_deg == 339 && psid_monochrome == 380 && psid_count_ == 381);

struct TNumberedName {
    int32_t id;
    const char* text;
};

// Every id the engine's code names by number, with its text, and the ends of each block.
constexpr TNumberedName kNumberedNames[] = {
    {0, "a"}, {18, "body"}, {37, "div"}, {60, "html"}, {73, "link"}, {117, "script"}, {127, "style"},
    {129, "summary"}, {151, "annotation-xml"}, {152, "-tag-before"}, {153, "-tag-after"}, {154, "before"},
    {155, "after"}, {156, "root"}, {157, "only-child"}, {158, "only-of-type"}, {159, "first-child"},
    {160, "first-of-type"}, {161, "last-child"}, {162, "last-of-type"}, {163, "nth-child"},
    {164, "nth-of-type"}, {165, "nth-last-child"}, {166, "nth-last-of-type"}, {167, "is"}, {168, "not"},
    {169, "lang"}, {170, "active"}, {171, "hover"}, {172, "checked"}, {173, "disabled"}, {174, "enabled"},
    {175, "focus"}, {176, "focus-within"}, {177, "empty"}, {178, "background"}, {179, "background-color"},
    {193, "border-style"}, {194, "border-color"}, {196, "-glimmet-border-spacing-x"},
    {197, "-glimmet-border-spacing-y"}, {208, "border-bottom-width"}, {234, "list-style-type"},
    {249, "font-family"}, {254, "font-size"}, {266, "text-align"}, {268, "color"}, {269, "width"},
    {270, "height"}, {279, "display"}, {292, "cursor"}, {293, "content"}, {337, "counter-reset"},
    {338, "counter-increment"}, {339, "deg"}, {343, "initial"}, {344, "auto"}, {345, "none"},
    {352, "charset"}, {353, "layer"}, {354, "import"}, {355, "media"}, {356, "font-face"},
    {357, "supports"}, {358, "and"}, {359, "or"}, {360, "boolean"}, {361, "plain"}, {362, "range"},
    {366, "resolution"}, {369, "orientation"}, {370, "portrait"}, {371, "landscape"},
    {372, "prefers-color-scheme"}, {373, "light"}, {374, "dark"}, {375, "device-width"},
    {376, "device-height"}, {377, "aspect-ratio"}, {378, "device-aspect-ratio"}, {379, "color-index"},
    {380, "monochrome"}, {381, ""}, {382, "*"},
};

TEST(StringIdsTest, NumberedIdsHaveTheirTexts) {
    EXPECT_EQ(EmptyNameId, 381);
    EXPECT_EQ(UniversalTagId, 382);
    for (const auto& [id, text] : kNumberedNames) {
        SCOPED_TRACE(id);
        EXPECT_EQ(StringIdName(id), text);
        EXPECT_EQ(GetStringId(text), id);
        EXPECT_EQ(InternString(text), id);
        if (id < psid_count_) {
            EXPECT_EQ(StringIdEnumName(id), text);
        }
    }
}

TEST(StringIdsTest, EveryBuiltInNameIsDistinctLowerCaseAndFindsItsOwnId) {
    for (int32_t id = 0; id < psid_count_; ++id) {
        const std::string& name = StringIdName(id);
        SCOPED_TRACE(name);
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(name, StringIdEnumName(id));
        EXPECT_EQ(name.find_first_of("_ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
        EXPECT_EQ(InternString(name), id);
    }
    EXPECT_EQ(StringIdEnumName(-1), "");
    EXPECT_EQ(StringIdEnumName(psid_count_), "");
}

TEST(StringIdsTest, GetStringIdLowerCasesAllButCustomPropertyNames) {
    EXPECT_EQ(GetStringId("DIV"), 37);
    EXPECT_EQ(GetStringId("div"), 37);
    EXPECT_EQ(GetStringId("Body"), 18);
    EXPECT_EQ(GetStringId("Prefers-Color-SCHEME"), 372);
    EXPECT_EQ(GetStringId("-TAG-Before"), 152);

    // Custom properties keep their case, and so get two new ids.
    const int32_t upper = GetStringId("--MyVar");
    const int32_t lower = GetStringId("--myvar");
    EXPECT_GE(upper, 383);
    EXPECT_GE(lower, 383);
    EXPECT_NE(upper, lower);
    EXPECT_EQ(StringIdName(upper), "--MyVar");
    EXPECT_EQ(GetStringId("--MyVar"), upper);
    EXPECT_NE(GetStringId("--Q"), GetStringId("--q"));  // three characters are enough

    // Too short to be a custom property, or not starting with two hyphens: lower-cased.
    EXPECT_EQ(StringIdName(GetStringId("--")), "--");
    EXPECT_EQ(GetStringId("-X"), GetStringId("-x"));
    EXPECT_EQ(GetStringId("-A-B"), GetStringId("-a-b"));

    // Only A-Z change: other bytes, UTF-8 included, stay as they are.
    EXPECT_EQ(StringIdName(GetStringId("\xC3\x89Z[@]")), "\xC3\x89z[@]");
    // Names too long for the stack buffer take the other path to the same rule.
    const std::string longName = "X-" + std::string(100, 'Q');
    EXPECT_EQ(StringIdName(GetStringId(longName)), "x-" + std::string(100, 'q'));
}

TEST(StringIdsTest, InternStringIsExactAndHandsOutTheNextIdOnce) {
    const int32_t first = InternString("Interned-Exactly");
    EXPECT_GE(first, 383);
    EXPECT_EQ(InternString("Interned-Exactly"), first);
    EXPECT_EQ(InternString("interned-exactly"), first + 1);
    EXPECT_EQ(InternString("DIV"), first + 2);  // no lower-casing: a new name
    EXPECT_EQ(GetStringId("DIV"), 37);
    EXPECT_EQ(StringIdName(first + 2), "DIV");
}

TEST(StringIdsTest, TheFirstNameInternedAfterStartUpGetsId383) {
    // A fresh process: this test's own runs may already have interned names.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool ok = InternString("first-after-start-up") == 383 && GetStringId("Second") == 384;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(StringIdsTest, StringIdNameOutsideTheTableIsEmpty) {
    const int32_t last = InternString("the-newest-name");
    EXPECT_EQ(StringIdName(-1), "");
    EXPECT_EQ(StringIdName(kNoStringId), "");
    EXPECT_EQ(StringIdName(last + 1), "");
    EXPECT_EQ(StringIdName(INT32_MAX), "");
    EXPECT_EQ(StringIdName(INT32_MIN), "");
    EXPECT_EQ(StringIdName(last), "the-newest-name");
}

// Growth past a few megabytes of slots (storage aligned to huge pages) keeps every name,
// and every id found again.
TEST(StringIdsTest, NamesStayValidWhileTheTableGrows) {
    const std::string& div = StringIdName(37);
    const std::string& custom = StringIdName(InternString("--kept-while-growing"));
    std::vector<int32_t> ids;
    for (int i = 0; i < 40000; ++i) ids.push_back(InternString("growth-" + std::to_string(i)));
    EXPECT_EQ(div, "div");
    EXPECT_EQ(custom, "--kept-while-growing");
    for (int i = 0; i < 40000; ++i) {
        const std::string name = "growth-" + std::to_string(i);
        ASSERT_EQ(GetStringId(name), ids[static_cast<size_t>(i)]) << name;
        ASSERT_EQ(StringIdName(ids[static_cast<size_t>(i)]), name);
    }
}

TEST(StringIdsTest, NamesDifferingInOneByteOrInLengthKeepTheirOwnIds) {
    // Every length the hash reads in a different way (none, one to three bytes, two
    // overlapping halves, whole words and a rest) and the slot compares in a different way
    // (up to and past its 44-byte head), each name changed at every place.
    std::vector<std::string> names;
    for (size_t length = 0; length <= 50; ++length) {
        const std::string base = "n" + std::string(length, 'q');
        names.push_back(base);
        for (size_t place = 0; place < base.size(); ++place) {
            std::string changed = base;
            changed[place] = 'r';
            names.push_back(changed);
        }
    }
    std::vector<int32_t> ids;
    for (const std::string& name : names) ids.push_back(InternString(name));
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(InternString(names[i]), ids[i]) << names[i];
        EXPECT_EQ(StringIdName(ids[i]), names[i]);
    }
    // The names are all distinct, and so must their ids be.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST(StringIdsTest, NamesWhoseHashesCollideKeepTheirOwnIds) {
    // Pairs of one length whose hashes share the 32 bits a slot keeps (found by a search
    // over the table's hash), so that a look-up of either reaches the other's slot and only
    // the bytes tell them apart. Each way of comparing has its pairs: shorter than twelve
    // bytes, twelve, ending within eight bytes past twelve, longer but within the slot's
    // 44 bytes (at 27, 30 and 44), and longer than those, with equal first 44 bytes.
    const std::pair<const char*, const char*> pairs[] = {
        {"xxxxc35190", "xxxc132692"},
        {"xxxxxc101348", "xxxxxc158209"},
        {"xxxxxxxxxxxc8061", "xxxxxxxxxc119664"},
        {"xxxxxxxxxxxxxxc18937", "xxxxxxxxxxxxxxc95657"},
        {"xxxxxxxxxxxxxxxxxxxxxxc8353", "xxxxxxxxxxxxxxxxxxxxxxc8563"},
        {"xxxxxxxxxxxxxxxxxxxxxxxxc75753", "xxxxxxxxxxxxxxxxxxxxxxxxc93355"},
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxc7183", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxc13102"},
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxc12394", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxc27751"},
    };
    for (const auto& [first, second] : pairs) {
        const int32_t firstId = InternString(first);
        const int32_t secondId = InternString(second);
        EXPECT_NE(firstId, secondId) << first;
        EXPECT_EQ(InternString(first), firstId) << first;
        EXPECT_EQ(InternString(second), secondId) << second;
        EXPECT_EQ(StringIdName(secondId), second);
    }
}

TEST(StringIdsTest, IsCssPropertyName) {
    struct TCase {
        const char* name;
        bool property;
    };
    const TCase cases[] = {
        {"color", true},                // 268
        {"Color", true},                // looked up lower-cased
        {"background", true},           // 178, the first property
        {"COUNTER-INCREMENT", true},    // 338, the last
        {"-glimmet-border-spacing-y", true},
        {"empty", false},               // 177, a pseudo-class just before the block
        {"deg", false},                 // 339, just after it
        {"div", false},
        {"", false},
        {"--x", true},                  // a custom property, known or not
        {"--Any-Case", true},
        {"--", false},                  // too short to be one
        {"no-such-property", false},
    };
    for (const auto& [name, property] : cases) EXPECT_EQ(IsCssPropertyName(name), property) << name;
}

TEST(StringIdsTest, IsCssPropertyNameAndPrefetchStringIdNeverIntern) {
    const int32_t before = InternString("probe-before-property-check");
    EXPECT_FALSE(IsCssPropertyName("Never-Seen-Property"));
    EXPECT_TRUE(IsCssPropertyName("--never-seen-custom"));
    PrefetchStringId("never-seen-prefetched");
    PrefetchStringId("");
    EXPECT_EQ(InternString("probe-after-property-check"), before + 1);
    EXPECT_EQ(StringIdName(before + 2), "");
}

TEST(StringIdsDeathTest, ACallFromASecondThreadStops) {
#ifdef NDEBUG
    GTEST_SKIP() << "the thread check is compiled into debug builds only";
#else
    EXPECT_DEATH(
        {
            EXPECT_EQ(GetStringId("div"), 37);  // the main thread owns the table
            std::thread other([] { (void)GetStringId("span"); });
            other.join();
        },
        "interned names used off the main thread");
#endif
}

}  // namespace
