#pragma once
// The message and alert of the EWireloTlsError a call raised, for table-driven checks.

#include "crypto/tls/Wirelo.Tls.Types.h"

#include <functional>
#include <string>

namespace quenvail::crypto::tls::testsupport {

struct TlsFault {
    bool Raised = false;
    std::string Message;
    uint8_t Alert = 0;
};

inline TlsFault TlsFaultOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EWireloTlsError& e) {
        return {true, e.what(), e.AlertCode()};
    }
    return {};
}

}  // namespace quenvail::crypto::tls::testsupport
