#pragma once
// Small helpers of the SMTP tests.

#include <string>

#include "net/smtp/Wirelo.Smtp.Protocol.h"

namespace quenvail::net::smtptest {

inline std::string Text(const TSmtpBytes& b) { return std::string(b.begin(), b.end()); }

// The message of the EWireloException that f raises, or "" when none.
template <typename F>
std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const EWireloException& e) {
        return e.what();
    }
    return "";
}

}  // namespace quenvail::net::smtptest
