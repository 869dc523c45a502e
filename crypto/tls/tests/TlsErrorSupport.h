#pragma once
// The message and alert of the EWireloTlsError a call raised, comparable and printable for
// table-driven checks.

#include "crypto/tls/Wirelo.Tls.Types.h"

#include <functional>
#include <ostream>
#include <string>

namespace quenvail::crypto::tls::testsupport {

struct TlsErrorInfo {
    std::string message;  // empty: no EWireloTlsError was raised
    int alert = -1;
    bool operator==(const TlsErrorInfo&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TlsErrorInfo& e) {
    return os << "\"" << e.message << "\" alert " << e.alert;
}

inline TlsErrorInfo TlsErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EWireloTlsError& e) {
        return {e.Message(), e.AlertCode()};
    }
    return {};
}

}  // namespace quenvail::crypto::tls::testsupport
