#pragma once
// The user's partial-MAC rules: the first three octets of a MAC address (the adapter's
// maker) and a comment. A new device whose address begins with a rule's octets is marked
// known with the rule's comment. The list mirrors the PARTIAL table: every change goes to
// the database first and to the list only when that succeeded. Main thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/addr/Core.Formatter.h"
#include "net/addr/NetUtil.h"

namespace quenvail::core {

class TDatabase;

using TMACPrefix = std::array<uint8_t, 3>;

class TPartialItem {
public:
    TMACPrefix Prefix{};
    std::string Info;

    // "0A:AB:0C": two upper-case hexadecimal digits per octet joined by ":" (the key text
    // of the PARTIAL table).
    std::string PrefixToText() const;
    // The stored form, read leniently: the pairs at characters 1-2, 4-5 and 7-8 (the ones in
    // between are not examined), either case. Any failure gives 00:00:00; never raises.
    void ParsePrefix(std::string_view text);
    // What the user typed: three hexadecimal pairs, separated by ":" or "-" or written
    // together ("0a:ab:0c", "0A-AB-0C", "0aab0c"), blanks around them ignored. False, with
    // Prefix untouched, for anything else.
    [[nodiscard]] bool TryParsePrefix(std::string_view text);
    // The prefix as the first half of a MAC address written with the user's separator:
    // "001A2B", "00-1A-2B" or "00:1A:2B".
    std::string ToString() const;
    std::string ToString(const net::TFormatter& formatter) const;
};

// Owns its rules, in the order of loading, then of adding.
class TPartialList {
public:
    size_t Count() const { return items_.size(); }
    TPartialItem& operator[](size_t index) const { return *items_.at(index); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    // The comment of the first rule whose prefix begins mac; false (info empty) when none.
    bool FindByHWAddr(const net::THWAddr& mac, std::string& info) const;
    // Stores the rule, then takes it over and returns its index. When the database refuses
    // it (a prefix stored already raises the constraint error) the list is unchanged and
    // item still belongs to the caller.
    size_t AddItem(std::unique_ptr<TPartialItem>&& item);
    size_t AddItem(TDatabase& database, std::unique_ptr<TPartialItem>&& item);
    // Deletes the rule from the database, then removes and frees it. An item that is not in
    // the list is only deleted from the database.
    void DeleteItem(const TPartialItem* item);
    void DeleteItem(TDatabase& database, const TPartialItem* item);
    // Appends every stored rule; a stored prefix that does not read loads as 00:00:00.
    void LoadFromDatabase();
    void LoadFromDatabase(TDatabase& database);

private:
    std::vector<std::unique_ptr<TPartialItem>> items_;
};

// The program's rules, created empty on first use.
TPartialList& GetPartialList();

}  // namespace quenvail::core
