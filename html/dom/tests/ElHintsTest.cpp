// Constant hint texts parsed once per thread must store exactly what parsing them on each
// element stores.

#include <gtest/gtest.h>

#include <string>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.Style.h"
#include "html/dom/Glimmet.ElHints.h"

namespace quenvail::html {
namespace {

// Entries in store order with what decides the cascade, the counter and both flags.
std::string Dump(const TGlimmetStyle& style) {
    std::string text = "counter " + std::to_string(style.Counter) + (style.HasVarValues ? " var" : "") +
                       (style.HasDeferredValues ? " deferred" : "") + ":";
    for (const auto& [id, value] : style.Values)
        text += " " + StringIdName(id) + "=" + std::to_string(static_cast<int>(value.Kind)) + "/" +
                std::to_string(value.Keyword) + "/" + std::to_string(value.Length.value) + "/" +
                std::to_string(value.Order) + (value.Important ? "!" : "");
    return text;
}

TEST(ElHintsTest, FixedHintsStoreWhatParsingThemStores) {
    const struct {
        int32_t id;
        const char* text;
    } hints[] = {{psid_text_align, "left"}, {psid_border, "1px solid"}, {psid_border_style, "none"},
                 {psid_text_align, "left"}, {psid_border_top, "1px solid"}};
    const char* start = "color: red; text-align: right; border-top-width: 3px !important";
    TGlimmetStyle fixed, parsed;
    fixed.AddDeclarations(start, "");
    parsed.AddDeclarations(start, "");
    for (const auto& hint : hints) {
        AddFixedHint(fixed, hint.id, hint.text);
        parsed.AddProperty(hint.id, hint.text, "", false);
        EXPECT_EQ(Dump(fixed), Dump(parsed)) << hint.text;
    }
    TGlimmetStyle pinned;  // a fixed order is kept as parsing keeps it
    pinned.FixedOrder = 7;
    AddFixedHint(pinned, psid_text_align, "left");
    EXPECT_EQ(pinned.GetProperty(psid_text_align).Order, 7);
}

}  // namespace
}  // namespace quenvail::html
