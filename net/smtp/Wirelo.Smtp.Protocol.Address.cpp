// Mail address lists: parsing the settings text and writing the header forms.

#include "net/smtp/Wirelo.Smtp.Protocol.h"
#include "net/smtp/Wirelo.Smtp.Protocol.MailText.h"

namespace quenvail::net {

// Turns settings text into a list of display names and addresses, and writes such a list back as
// header text. AddList cuts the text at separators and passes each piece to ParseAddress, which
// fills an item appended by Add. FormatAddressList joins the FormatAddress results with commas,
// and display names are quoted or encoded on the way out.
TWireloMailAddressItem& TWireloMailAddressList::Add() { return items_.emplace_back(); }

// Replaces the list rather than extending it. A separator inside quotes or angle brackets does not
// split, so "Doe, J" <j@x>; k@y gives two items.
void TWireloMailAddressList::AddList(std::string_view text) {
    items_.clear();
    CheckNoLineBreak(text, "mail address list");
    bool quoted = false;
    int32_t depth = 0;
    size_t start = 0;
    auto take = [&](size_t end) {
        // Empty pieces are skipped, so a;;b gives two items.
        const std::string_view piece = TrimControls(text.substr(start, end - start));
        if (!piece.empty()) ParseAddress(Add(), piece);
        start = end + 1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '<') {
            ++depth;
        } else if (!quoted && c == '>') {
            // A stray '>' is ignored, which keeps depth from going negative.
            if (depth > 0) --depth;
        } else if (!quoted && depth == 0 && (c == ',' || c == ';')) {
            take(i);
        }
    }
    take(text.size());
}

void ParseAddress(TWireloMailAddressItem& item, std::string_view text) {
    CheckNoLineBreak(text, "mail address");
    const size_t open = text.find('<');
    const size_t close = text.find('>');
    // Without a bracket pair in this order the whole text is the address.
    if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
        std::string_view name = TrimControls(text.substr(0, open));
        if (name.size() > 1 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
        item.DisplayName = std::string(name);
        item.Address = std::string(TrimControls(text.substr(open + 1, close - open - 1)));
    } else {
        item.DisplayName.clear();
        item.Address = std::string(TrimControls(text));
    }
}

std::string FormatAddress(const TWireloMailAddressItem& item) {
    if (item.DisplayName.empty()) return item.Address;
    return mailtext::EncodeDisplayName(item.DisplayName) + " <" + item.Address + ">";
}

std::string FormatAddressList(const TWireloMailAddressList& list) {
    std::string out;
    for (const TWireloMailAddressItem& item : list) {
        if (!out.empty()) out += ", ";
        out += FormatAddress(item);
    }
    return out;
}

}  // namespace quenvail::net
