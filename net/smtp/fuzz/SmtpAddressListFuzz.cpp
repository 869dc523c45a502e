// Parses arbitrary text as a recipient list and builds a message to it. Parsing and
// building either succeed or raise the library's exception; a built message has no line
// longer than 998 octets and no bare CR or LF; plain addresses survive formatting and
// parsing again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "net/smtp/Wirelo.Smtp.Protocol.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::net;

namespace SmtpAddressListFuzz {

// An address that formatting writes so that the list parser reads it back unchanged.
bool Plain(const std::string& address) {
    return !address.empty() && TrimControls(address) == address &&
           address.find_first_of(",;\"<>") == std::string::npos;
}

void CheckLines(const TSmtpBytes& message) {
    size_t lineStart = 0;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\r') {
            if (i + 1 >= message.size() || message[i + 1] != '\n') abort();
            if (i - lineStart > 998) abort();
            lineStart = i + 2;
            ++i;
        } else if (message[i] == '\n') {
            abort();
        }
    }
    if (lineStart != message.size()) abort();
}

}  // namespace SmtpAddressListFuzz

QUENVAIL_FUZZ_TARGET(SmtpAddressListFuzz) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TWireloMailMessage m;
    try {
        m.ToList.AddList(text);
    } catch (const EWireloException&) {
        return 0;
    }
    bool plain = true;
    for (const TWireloMailAddressItem& item : m.ToList)
        plain = plain && Plain(item.Address) && item.DisplayName.find_first_of("\"\\<>") == std::string::npos;
    if (plain) {
        TWireloMailAddressList again;
        again.AddList(FormatAddressList(m.ToList));
        if (again.Count() != m.ToList.Count()) abort();
        for (int32_t i = 0; i < again.Count(); ++i)
            if (again[i].Address != m.ToList[i].Address) abort();
    }
    m.From.Address = "monitor@example.org";
    m.MessageId = "<fuzz@example.org>";
    m.Date = 45000;
    try {
        CheckLines(m.BuildMessage());
    } catch (const EWireloException&) {
    }
    return 0;
}
