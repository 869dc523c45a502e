// The dispatcher: one declaration (property id, component values without white space, base
// URL, importance) checked and stored through StoreValue.

#include <string>

#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.Style.h"

namespace quenvail::html {

namespace {

// The unparsed value of steps 2, 3 and 9.
TGlimmetPropertyValue TokensValue(TGlimmetCssTokenSpan values, std::string_view baseUrl, bool important,
                                  bool holdsVar, bool deferred) {
    TGlimmetCssTokenList copy;
    CloneCssTokens(values, copy);
    TGlimmetPropertyValue value = MakeTokensValue(std::move(copy), important, holdsVar);
    value.Deferred = deferred;
    value.Text = std::string(baseUrl);
    return value;
}

}  // namespace

bool GetKeywordList(int32_t, std::string_view& list) {
    list = {};
    return false;
}

const std::vector<int32_t>* ShorthandLonghands(int32_t) { return nullptr; }

void TGlimmetStyle::AddParsedProperty(int32_t id, TGlimmetCssTokenSpan values, std::string_view baseUrl,
                                      bool important) {
    const std::string& name = StringIdName(id);
    const bool customName = name.starts_with("--");
    // 1. An empty value stores nothing, except for a custom property.
    if (values.empty() && !customName) return;
    // 2. var(): stored unparsed until the element resolves it.
    if (!values.empty() && ContainsVarCall(values)) {
        StoreValue(id, TokensValue(values, baseUrl, important, true, false));
        return;
    }
    // 3. Math with font- or viewport-relative units waits for the metrics.
    if (CalcMetricsSlot() == nullptr && !values.empty() && ContainsRelativeMath(values)) {
        StoreValue(id, TokensValue(values, baseUrl, important, false, true));
        return;
    }
    // 9. Custom properties behind the custom-value test.
    if (customName && name.size() >= 3 && (values.empty() || IsValidDeclarationValue(values, 0)))
        StoreValue(id, TokensValue(values, baseUrl, important, false, false));
}

}  // namespace quenvail::html
