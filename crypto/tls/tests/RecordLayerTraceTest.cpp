// The protected records of the published simple 1-RTT TLS 1.3 handshake (TLS_AES_128_GCM_SHA256),
// with the traffic keys and IVs the trace derives: the server's records open to the
// trace's payloads, and the client's records come out byte for byte.

#include "crypto/tls/tests/RecordLayerTestSupport.h"
#include "crypto/tls/tests/TlsTraceSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace quenvail::crypto::tls {
namespace {

using namespace testsupport;

class RecordLayerTrace : public ::testing::Test {
protected:
    static void SetUpTestSuite() { trace_ = new TraceSection(LoadTraceSection(3)); }
    static void TearDownTestSuite() {
        delete trace_;
        trace_ = nullptr;
    }

    // A protection under the key and IV that the named key-derivation step expands.
    static std::unique_ptr<TWireloTlsRecordProtection> Keyed(const std::string& step) {
        const TWireloTlsCipherSuiteParams params = SuiteParams(0x1301, TWireloTlsVersion::tvTls13);
        const TraceStep& keys = trace_->Step(step);
        return MakeProtection(params, {keys.Field("key expanded"), keys.Field("iv expanded"), {}});
    }

    // Opens the n-th record the step title names and compares it with the trace's payload.
    static void ExpectOpens(TWireloTlsRecordProtection& reader, const std::string& step, int n, uint8_t type) {
        SCOPED_TRACE(step);
        const TraceStep& record = trace_->Step(step, n);
        const auto [innerType, plaintext] = Open(reader, record.Field("complete record"));
        EXPECT_EQ(innerType, type);
        EXPECT_EQ(plaintext, record.Field("payload"));
    }

    static void ExpectProtects(TWireloTlsRecordProtection& writer, const std::string& step, int n, uint8_t type) {
        SCOPED_TRACE(step);
        const TraceStep& record = trace_->Step(step, n);
        TBytes protectedRecord;
        writer.Protect(protectedRecord, type, record.Field("payload"));
        EXPECT_EQ(protectedRecord, record.Field("complete record"));
    }

    static TraceSection* trace_;
};

TraceSection* RecordLayerTrace::trace_ = nullptr;

TEST_F(RecordLayerTrace, ServerRecordsOpenToTheirPayloads) {
    // EncryptedExtensions to Finished in one record (679 octets), under the handshake keys.
    const auto handshake = Keyed("{server}  derive write traffic keys for handshake data");
    ExpectOpens(*handshake, "{server}  send handshake record", 1, content::kHandshake);
    ASSERT_EQ(trace_->Step("{server}  send handshake record", 1).Field("complete record").size(), 679u);

    // NewSessionTicket, application data, close_notify: sequence numbers 0, 1, 2.
    const auto application = Keyed("{server}  derive write traffic keys for application data");
    ExpectOpens(*application, "{server}  send handshake record", 2, content::kHandshake);
    ExpectOpens(*application, "{server}  send application_data record", 0, content::kApplicationData);
    ExpectOpens(*application, "{server}  send alert record", 0, content::kAlert);
    EXPECT_EQ(application->SequenceNumber(), 3u);
}

TEST_F(RecordLayerTrace, ClientRecordsAreReproducedByteForByte) {
    // The client's handshake write keys are the ones the server derives for reading.
    const auto handshake = Keyed("{server}  derive read traffic keys for handshake data");
    ExpectProtects(*handshake, "{client}  send handshake record", 1, content::kHandshake);

    const auto application = Keyed("{client}  derive write traffic keys for application data");
    ExpectProtects(*application, "{client}  send application_data record", 0, content::kApplicationData);
    ExpectProtects(*application, "{client}  send alert record", 0, content::kAlert);
}

}  // namespace
}  // namespace quenvail::crypto::tls
