#include "net/sockets/Wirelo.Sys.Types.h"

#include <cstring>

#include "platform/rtl/Rtl.Format.h"

namespace quenvail::net {

namespace {

std::string ComposeMessage(const std::string& msg, int32_t code) {
    if (code == 0) return msg;
    return rtl::Format("%s [%d]: %s", msg, code, SysErrorText(code));
}

}  // namespace

std::string SysErrorText(int code) {
    char buffer[256];
    // The GNU form returns either the buffer or a static text.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return text != nullptr ? std::string(text) : std::string();
}

EWireloException::EWireloException(const std::string& msg, int32_t code)
    : rtl::Exception(ComposeMessage(msg, code)), errorCode_(code) {}

}  // namespace quenvail::net
