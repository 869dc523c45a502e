/*
 * Converts three-octet prefixes to text and back, and keeps the rule list in step with the PARTIAL
 * table. Both parsers collect octets through HexPair in a local array and assign Prefix only at
 * the end, so a half-read prefix never shows. The list methods without a database argument forward
 * to the overloads that take one. There a TSQLiteStatement must be constructed first, because
 * binding, executing and stepping are then called on the database object.
 */
#include "core/catalog/Core.PartialMatch.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/catalog/Core.Database.h"

namespace quenvail::core {

namespace {

std::optional<uint8_t> HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

// The length test comes before any indexing, so a cut-off text fails instead of being read past
// its end: "0A:AB:0" has 7 characters, and the pair at 6 would need 8.
std::optional<uint8_t> HexPair(std::string_view text, size_t at) {
    if (at + 2 > text.size()) return std::nullopt;
    const auto high = HexDigit(text[at]);
    const auto low = HexDigit(text[at + 1]);
    if (!high || !low) return std::nullopt;
    return static_cast<uint8_t>(*high << 4 | *low);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string TPartialItem::PrefixToText() const {
    char text[16];
    std::snprintf(text, sizeof text, "%.2X:%.2X:%.2X", Prefix[0], Prefix[1], Prefix[2]);
    return text;
}

void TPartialItem::ParsePrefix(std::string_view text) {
    TMACPrefix parsed{};
    for (size_t i = 0; i < parsed.size(); ++i) {
        // Reads at 0, 3 and 6, so characters 2 and 5 are skipped and anything from 8 on is
        // ignored.
        const auto octet = HexPair(text, 3 * i);
        if (!octet) {
            Prefix = {};
            return;
        }
        parsed[i] = *octet;
    }
    Prefix = parsed;
}

bool TPartialItem::TryParsePrefix(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    size_t stride = 0;
    if (text.size() == 6) {
        // Requiring both separators to be equal refuses a mixed "0A:AB-0C". The size is tested
        // first, which keeps the two indexes in range.
        stride = 2;
    } else if (text.size() == 8 && (text[2] == ':' || text[2] == '-') && text[5] == text[2]) {
        stride = 3;
    } else {
        return false;
    }
    TMACPrefix parsed{};
    for (size_t i = 0; i < parsed.size(); ++i) {
        const auto octet = HexPair(text, stride * i);
        if (!octet) return false;
        parsed[i] = *octet;
    }
    Prefix = parsed;
    return true;
}

std::string TPartialItem::ToString() const { return ToString(net::GetFormatter()); }

std::string TPartialItem::ToString(const net::TFormatter& formatter) const {
    net::THWAddr mac{};
    std::copy(Prefix.begin(), Prefix.end(), mac.Bytes.begin());
    const std::string whole = formatter.FormatMAC(mac);
    // With no separator the text has 12 characters and half is 6; with one it has 17, and 17 / 2 =
    // 8 drops the middle separator too.
    return whole.substr(0, whole.size() / 2);
}

bool TPartialList::FindByHWAddr(const net::THWAddr& mac, std::string& info) const {
    info.clear();
    for (const auto& item : items_) {
        if (mac.GetByte(0) == item->Prefix[0] && mac.GetByte(1) == item->Prefix[1] &&
            mac.GetByte(2) == item->Prefix[2]) {
            info = item->Info;
            return true;
        }
    }
    return false;
}

size_t TPartialList::AddItem(std::unique_ptr<TPartialItem>&& item) { return AddItem(GetDatabase(), std::move(item)); }

size_t TPartialList::AddItem(TDatabase& database, std::unique_ptr<TPartialItem>&& item) {
    {
        TSQLiteStatement statement(database, "INSERT INTO PARTIAL VALUES (:HWADDR, :INFO)");
        database.BindText("HWADDR", item->PrefixToText());
        database.BindText("INFO", item->Info);
        try {
            database.Execute();
        } catch (...) {
            database.Reset();
            throw;
        }
    }
    // Ownership moves only here. The rvalue reference alone takes nothing, so an exception from
    // the insert leaves the caller's pointer filled.
    items_.push_back(std::move(item));
    return items_.size() - 1;
}

void TPartialList::DeleteItem(const TPartialItem* item) { DeleteItem(GetDatabase(), item); }

void TPartialList::DeleteItem(TDatabase& database, const TPartialItem* item) {
    {
        TSQLiteStatement statement(database, "DELETE FROM PARTIAL WHERE HWADDR = :HWADDR");
        database.BindText("HWADDR", item->PrefixToText());
        database.Execute();
    }
    // Matches by address, not by prefix. The item is freed here, so its prefix has to be read for
    // the DELETE beforehand and the caller's pointer is dead afterwards.
    std::erase_if(items_, [item](const auto& owned) { return owned.get() == item; });
}

void TPartialList::LoadFromDatabase() { LoadFromDatabase(GetDatabase()); }

void TPartialList::LoadFromDatabase(TDatabase& database) {
    TSQLiteStatement statement(database, "SELECT * FROM PARTIAL");
    while (database.Step()) {
        auto item = std::make_unique<TPartialItem>();
        item->ParsePrefix(database.FieldAsString("HWADDR"));
        item->Info = database.FieldAsString("INFO");
        items_.push_back(std::move(item));
    }
}

TPartialList& GetPartialList() {
    static TPartialList rules;
    return rules;
}

}  // namespace quenvail::core
