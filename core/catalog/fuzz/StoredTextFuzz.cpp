// The readers of text stored in the database (dates, MAC addresses, partial-MAC prefixes)
// meet whatever another program or a damaged file left there: they must never crash or
// raise, and whatever they read must print and read back to the same value.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/catalog/Core.PartialMatch.h"
#include "core/db/General.SQLiteDB.h"
#include "net/addr/NetUtil.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail;

namespace StoredTextFuzz {

void CheckDate(std::string_view text) {
    const rtl::TDateTime value = core::TextToDate(text);
    if (!std::isfinite(value)) std::abort();
    if (value == 0) return;
    // Stored forms carry whole seconds, so a value read from one prints and reads back.
    const std::string dateTime = core::DateToText(value, true);
    if (core::TextToDate(dateTime) != value) std::abort();
    if (text.size() == 10 && core::TextToDate(core::DateToText(value, false)) != value) std::abort();
}

void CheckMac(std::string_view text) {
    const net::THWAddr mac = net::StrToHWAddrValue(text);
    const std::string stored = net::HWAddrToStr(mac, ':');
    if (stored.size() != 17 || net::StrToHWAddrValue(stored) != mac) std::abort();
}

void CheckPrefix(std::string_view text) {
    core::TPartialItem lenient;
    lenient.ParsePrefix(text);
    core::TPartialItem again;
    again.ParsePrefix(lenient.PrefixToText());
    if (again.Prefix != lenient.Prefix) std::abort();

    core::TPartialItem typed;
    typed.Prefix = {1, 2, 3};
    if (!typed.TryParsePrefix(text)) {
        if (typed.Prefix != core::TMACPrefix{1, 2, 3}) std::abort();   // untouched when refused
        return;
    }
    // An accepted prefix is stored as text that both readers read back to it.
    const std::string stored = typed.PrefixToText();
    core::TPartialItem fromStore;
    fromStore.ParsePrefix(stored);
    core::TPartialItem retyped;
    if (fromStore.Prefix != typed.Prefix || !retyped.TryParsePrefix(stored) || retyped.Prefix != typed.Prefix)
        std::abort();
    const std::string shown = typed.ToString();
    if (shown.size() != 6 && shown.size() != 8) std::abort();
}

}  // namespace StoredTextFuzz

QUENVAIL_FUZZ_TARGET(StoredTextFuzz) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckDate(text);
    CheckMac(text);
    CheckPrefix(text);
    return 0;
}
