#include "crypto/tls/Wirelo.Tls.RecordLayer.h"

namespace quenvail::crypto::tls {

// Placeholder until the record protection lands.
TWireloTlsRecordProtection::TWireloTlsRecordProtection(TWireloTlsVersion version,
                                                       const TWireloTlsCipherSuiteParams& params, const TBytes&,
                                                       const TBytes&, const TBytes&)
    : version_(version), params_(params) {
    throw EWireloTlsError("TLS record protection is not built yet", alert::kInternalError);
}

TWireloTlsRecordProtection::~TWireloTlsRecordProtection() = default;

void TWireloTlsRecordProtection::Protect(TBytes&, uint8_t, const TBytes&) {}

void TWireloTlsRecordProtection::Unprotect(uint8_t, uint16_t, const TBytes&, uint8_t&, TBytes&) {}

}  // namespace quenvail::crypto::tls
