// Record intake and dispatch of the client engine: records cut anywhere, the size limits,
// the record versions, the TLS 1.3 compatibility ChangeCipherSpec, application data in
// both directions and the caller's misuse.
#include "crypto/tls/tests/TlsClientEngineSupport.h"

#include <gtest/gtest.h>

namespace quenvail::crypto::tls {
namespace {

using namespace testsupport;
using R = TWireloTlsProcessResult;

// Drives the client engine from outside with hand-made records and checks the result code, the
// queues, the error text and the alert it leaves. Clients start from StartedClient or an
// established pair, and the test access then moves version, step and keys to the state a case
// needs, so no full handshake runs. Input goes through Feed into the incoming queue, is cut into
// records and dispatched by content type to the handshake buffer or the plaintext queue. In the
// other direction, written plaintext is drained as records and opened with the server's keys. A
// fault in the input fails the engine for good, while misuse by the caller raises and changes
// nothing.
constexpr uint16_t kCbcSha = 0xC013;     // TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA

// Neighbouring bytes differ by 7 and the values repeat after 256, so lost or swapped pieces show
// up in a comparison. Different seeds tell apart the data of several records in one test.
TBytes Pattern(size_t n, uint8_t seed = 0) {
    TBytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed);
    return bytes;
}

// Established without read keys, so records carry their plaintext as it is.
std::unique_ptr<TWireloTlsClient> PlainEstablishedClient() {
    // StartedClient has already drained the ClientHello, so later output comes from the test
    // alone. The version has to be set by hand because no ServerHello was handled, and no write
    // keys are installed either.
    auto client = StartedClient();
    Access::version(*client) = TWireloTlsVersion::tvTls12;
    Access::state(*client) = TWireloTlsState::tlsEstablished;
    Access::step(*client) = TWireloTlsStep::tsDone;
    Access::handshakeComplete(*client) = true;
    return client;
}

TEST(TlsClientRecordTest, RecordCutAnywhereIsHandledOnceWhole) {
    const TBytes data = Pattern(300);
    const TBytes record = RecordBytes(content::kApplicationData, 0x0303, data);
    // Header split after 2 bytes, then the rest of the header, then the body in pieces.
    const std::vector<size_t> cuts = {2, 5, 6, 100, 200, record.size()};
    auto client = PlainEstablishedClient();
    size_t at = 0;
    for (size_t cut : cuts) {
        const TBytes piece(record.begin() + static_cast<long>(at), record.begin() + static_cast<long>(cut));
        const R expected = cut == record.size() ? R::prProgressed : R::prNeedInput;
        EXPECT_EQ(Feed(*client, piece), expected) << "cut at " << cut;
        at = cut;
        // Bytes of an unfinished record stay queued in full, header included, so the count equals
        // all that was fed so far and falls to 0 when the record is taken.
        EXPECT_EQ(client->PendingInput(), cut == record.size() ? 0 : static_cast<int32_t>(cut));
    }
    TBytes read(400);
    // The room offered is 390 bytes, more than is waiting; the call returns what it copied and
    // starts writing at offset 10.
    ASSERT_EQ(client->ReadPlaintext(read, 10, 400 - 10), 300);
    EXPECT_EQ(TBytes(read.begin() + 10, read.begin() + 310), data);
}

TEST(TlsClientRecordTest, SeveralRecordsInOneInputAreAllHandled) {
    auto client = PlainEstablishedClient();
    // Three whole records with three accepted record versions, one of them empty, then two bytes
    // of a fourth header. The result is prProgressed because records were handled, even though the
    // tail still waits: 10 + 0 + 20 bytes of plaintext and 2 pending.
    const TBytes input = Concat({RecordBytes(23, 0x0303, Pattern(10, 1)), RecordBytes(23, 0x0301, {}),
                                 RecordBytes(23, 0x0302, Pattern(20, 2)), TBytes{23, 3}});
    EXPECT_EQ(Feed(*client, input), R::prProgressed);
    EXPECT_EQ(client->PlaintextAvailable(), 30);
    EXPECT_EQ(client->PendingInput(), 2);
}

TEST(TlsClientRecordTest, RecordLengthLimitIsCheckedFromTheHeader) {
    auto accepted = PlainEstablishedClient();
    // 18432 is 2^14 + 2048, the ciphertext limit of TLS 1.2. The same limit is applied here
    // without read keys, so the whole body arrives as plaintext.
    EXPECT_EQ(Feed(*accepted, RecordBytes(23, 0x0303, Pattern(18432))), R::prProgressed);
    EXPECT_EQ(accepted->PlaintextAvailable(), 18432);

    // 18433 fails on the header alone, before any of the body arrives.
    auto refused = PlainEstablishedClient();
    // 0x4801 is 18433, one above the limit. Failing on the header means the engine never has to
    // queue a body it would refuse.
    EXPECT_EQ(Feed(*refused, TBytes{23, 3, 3, 0x48, 0x01}), R::prFailed);
    EXPECT_EQ(refused->ErrorText(), "TLS record is too large");
    EXPECT_EQ(refused->AlertCode(), alert::kRecordOverflow);
}

TEST(TlsClientRecordTest, InputQueueLimitFailsTheEngine) {
    auto client = StartedClient();
    // A partial record waits in Incoming; the next input would take it above 4 MiB.
    const TBytes partial = {22, 3, 3, 0x40, 0x00, 1, 2, 3};
    ASSERT_EQ(Feed(*client, partial), R::prNeedInput);
    // One byte too many: 8 + 4194297 = 4194305. The check is on the sum of waiting and new bytes,
    // not on the size of one input.
    const TBytes big(4194304 - partial.size() + 1, 0);
    EXPECT_EQ(Feed(*client, big), R::prFailed);
    EXPECT_EQ(client->ErrorText(), "TLS input queue is full");
    EXPECT_EQ(client->AlertCode(), alert::kRecordOverflow);
    // Failing also empties the queue, so the partial record is gone as well.
    EXPECT_EQ(client->PendingInput(), 0);
    // The client has no write keys yet, so the alert goes out readable: level 2 is fatal, then the
    // alert code.
    EXPECT_EQ(SplitRecords(DrainOutput(*client)).back().payload, (TBytes{2, alert::kRecordOverflow}));
}

TEST(TlsClientRecordTest, QueueLimitsOfHandshakeAndApplicationData) {
    // The handshake buffer holds at most one largest message with its header (16777219
    // bytes): a message of 2^24 - 1 body bytes still missing its end fills it.
    auto handshake = StartedClient();
    // A reference into the client, so the counts below see what Feed appends.
    TWireloTlsByteQueue& buffer = Access::handshakeBuffer(*handshake);
    buffer.Append(TBytes{8, 0xFF, 0xFF, 0xFF});
    // Header and filler make 16777216 bytes. The first record brings 16777218, one short of the
    // whole message, so nothing is dispatched; the second would make 16777220, above the limit of
    // 16777219, and fails before the message could be completed.
    buffer.Append(TBytes(16777216 - 4, 0));
    EXPECT_EQ(Feed(*handshake, RecordBytes(22, 0x0303, TBytes(2, 0))), R::prProgressed);
    EXPECT_EQ(handshake->State(), TWireloTlsState::tlsHandshaking);
    EXPECT_EQ(buffer.Count(), 16777218);
    EXPECT_EQ(Feed(*handshake, RecordBytes(22, 0x0303, TBytes(2, 0))), R::prFailed);
    EXPECT_EQ(handshake->ErrorText(), "TLS handshake buffer is too large");
    EXPECT_EQ(handshake->AlertCode(), alert::kDecodeError);

    auto application = PlainEstablishedClient();
    // The plaintext queue may hold exactly 2^24 bytes: the first one-byte record fills it and the
    // second is refused. ReadPlaintext is not called in between, so nothing makes room.
    Access::plaintext(*application).Append(TBytes(16777216 - 1, 0));
    EXPECT_EQ(Feed(*application, RecordBytes(23, 0x0303, TBytes(1, 0))), R::prProgressed);
    EXPECT_EQ(Feed(*application, RecordBytes(23, 0x0303, TBytes(1, 0))), R::prFailed);
    EXPECT_EQ(application->ErrorText(), "TLS application-data queue is full");
    EXPECT_EQ(application->AlertCode(), alert::kInternalError);
}

// One row sets the engine's state and the single record fed to it. The flags are separate because
// a TLS 1.3 handshake runs without read keys before the ServerHello and with them after it.
struct RecordCase {
    const char* name;
    TWireloTlsVersion version;
    bool established;
    bool readKeys;  // TLS 1.3 handshake keys installed (after the ServerHello)
    uint8_t type;
    uint16_t recordVersion;
    TBytes payload;
    TlsErrorInfo error;  // empty: the record is dropped or accepted
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of RecordCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class TlsClientRecordDispatchTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(TlsClientRecordDispatchTest, RecordIsAcceptedOrFailsWithItsAlert) {
    const RecordCase& c = GetParam();
    // The pair starts as a finished TLS 1.3 connection with keys on both sides, and the row then
    // takes away what it does not want. Version and step are changed after the keys are made, so
    // the keys stay TLS 1.3 keys whatever version the row names.
    auto pair = EstablishedClient(kTls13Aes, TWireloTlsVersion::tvTls13);
    TWireloTlsClient& client = *pair.client;
    Access::version(client) = c.version;
    if (!c.established) {
        Access::state(client) = TWireloTlsState::tlsHandshaking;
        Access::step(client) = TWireloTlsStep::tsEncryptedExtensions;
        Access::handshakeComplete(client) = false;
    }
    // A record that reached the read keys would fail to open: the compatibility record must not.
    if (!c.readKeys) Access::readProtection(client).reset();
    const R result = Feed(client, RecordBytes(c.type, c.recordVersion, c.payload));
    // An alert code counts only together with an error text. Without one, -1 is put in its place
    // so that the pair equals an empty TlsErrorInfo.
    EXPECT_EQ((TlsErrorInfo{client.ErrorText(), client.ErrorText().empty() ? -1 : client.AlertCode()}), c.error);
    EXPECT_EQ(result, c.error.message.empty() ? R::prProgressed : R::prFailed);
}

// The alerts are protocol_version (70) for a ChangeCipherSpec under the wrong record version and
// unexpected_message (10) for one with the wrong content or at the wrong time.
const TlsErrorInfo kAccepted{};
const TlsErrorInfo kBadCcsVersion{"Invalid TLS ChangeCipherSpec version", 70};
const TlsErrorInfo kUnexpectedCcs{"Unexpected TLS ChangeCipherSpec", 10};

// While the version is open or TLS 1.3 and the handshake runs, a ChangeCipherSpec of the single
// byte 1 under 0x0303 is dropped. Under older versions its record version must equal the
// negotiated one: 0x0301 fails for TLS 1.2, 0x0303 fails for TLS 1.0. Those two rows stand at a
// TLS 1.3 step and still get the version error, so the version is checked before the step.
// Application data is less strict and may come under 0x0301 in a TLS 1.2 connection.
INSTANTIATE_TEST_SUITE_P(
    Records, TlsClientRecordDispatchTest,
    ::testing::Values(
        RecordCase{"RecordVersion0300", TWireloTlsVersion::tvTls12, true, false, 23, 0x0300, {1},
                   {"Unsupported TLS record version", 70}},
        RecordCase{"RecordVersion0304", TWireloTlsVersion::tvTls12, true, false, 23, 0x0304, {1},
                   {"Unsupported TLS record version", 70}},
        RecordCase{"RecordVersion0301Accepted", TWireloTlsVersion::tvTls12, true, false, 23, 0x0301, {1}, kAccepted},
        RecordCase{"UnknownContentType", TWireloTlsVersion::tvTls12, true, false, 24, 0x0303, {1},
                   {"Unknown TLS record content type", 10}},
        RecordCase{"ApplicationDataBeforeHandshakeEnds", TWireloTlsVersion::tvTls13, false, false, 23, 0x0303, {1},
                   {"Application data before TLS handshake", 10}},
        RecordCase{"EmptyApplicationDataAccepted", TWireloTlsVersion::tvTls12, true, false, 23, 0x0303, {}, kAccepted},
        RecordCase{"CompatibilityCcsBeforeServerHello", TWireloTlsVersion::tvNone, false, false, 20, 0x0303, {1},
                   kAccepted},
        RecordCase{"CompatibilityCcsAfterServerHello", TWireloTlsVersion::tvTls13, false, true, 20, 0x0303, {1},
                   kAccepted},
        RecordCase{"CompatibilityCcsVersion0301BeforeServerHello", TWireloTlsVersion::tvNone, false, false, 20,
                   0x0301, {1}, kBadCcsVersion},
        RecordCase{"CompatibilityCcsVersion0301AfterServerHello", TWireloTlsVersion::tvTls13, false, true, 20, 0x0301,
                   {1}, kBadCcsVersion},
        RecordCase{"CcsWithOtherPayloadUnderTls13", TWireloTlsVersion::tvNone, false, false, 20, 0x0303, {2},
                   kUnexpectedCcs},
        RecordCase{"CcsAfterTls13HandshakeEnds", TWireloTlsVersion::tvTls13, true, false, 20, 0x0303, {1},
                   kUnexpectedCcs},
        RecordCase{"LegacyCcsWithOtherVersion", TWireloTlsVersion::tvTls12, false, false, 20, 0x0301, {1},
                   kBadCcsVersion},
        RecordCase{"Tls10CcsWithTls12Version", TWireloTlsVersion::tvTls10, false, false, 20, 0x0303, {1},
                   kBadCcsVersion}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TlsClientRecordTest, CompatibilityCcsNeverReachesTranscriptOrKeys) {
    auto pair = EstablishedClient(kTls13Aes, TWireloTlsVersion::tvTls13);
    TWireloTlsClient& client = *pair.client;
    Access::state(client) = TWireloTlsState::tlsHandshaking;
    Access::step(client) = TWireloTlsStep::tsEncryptedExtensions;
    // Not zero, since StartHandshake has put the ClientHello in. A ChangeCipherSpec is no
    // handshake message, and hashing it would make the Finished values of the two sides differ.
    const int32_t transcriptLength = Access::transcript(client).Length();
    ASSERT_EQ(Feed(client, RecordBytes(20, 0x0303, {1})), R::prProgressed);
    EXPECT_EQ(Access::transcript(client).Length(), transcriptLength);
    // The server does not count this unprotected record under its keys. If the client did, its
    // next nonce would be off by one and the next real record would not open.
    EXPECT_EQ(Access::readProtection(client)->SequenceNumber(), 0u);
    EXPECT_EQ(client.State(), TWireloTlsState::tlsHandshaking);
}

TEST(TlsClientRecordTest, HandshakeMessageSpanningRecordsIsDispatchedWhenWhole) {
    auto client = StartedClient();
    Access::version(*client) = TWireloTlsVersion::tvTls13;
    // The step is set to one that does not accept type 8, so the error marks the moment of
    // dispatch without a valid message body being needed.
    Access::step(*client) = TWireloTlsStep::tsCertificateVerify;
    // An EncryptedExtensions of 65536 body bytes (all three length bytes in use) over five
    // records: the step's error comes only with the last piece.
    const TBytes message = Concat({TBytes{8, 0x01, 0x00, 0x00}, TBytes(65536, 0)});
    for (size_t at = 0; at < message.size(); at += 16384) {
        const size_t n = std::min<size_t>(16384, message.size() - at);
        const TBytes piece(message.begin() + static_cast<long>(at), message.begin() + static_cast<long>(at + n));
        const bool last = at + n == message.size();
        // A record that only adds to an unfinished message still counts as progress, because the
        // record itself was consumed.
        ASSERT_EQ(Feed(*client, RecordBytes(22, 0x0303, piece)), last ? R::prFailed : R::prProgressed) << at;
        if (!last) {
            EXPECT_EQ(Access::handshakeBuffer(*client).Count(), static_cast<int32_t>(at + n));
        }
    }
    EXPECT_EQ(client->ErrorText(), "Expected TLS CertificateVerify");
}

// The expected alert is not part of the row, since unexpected_message (10) holds for the whole
// table.
struct StepCase {
    TWireloTlsVersion version;
    TWireloTlsStep step;
    uint8_t type;
    const char* error;
};

TEST(TlsClientRecordTest, HandshakeMessageOutOfStepFailsWithTheStepsError) {
    // Some rows depend on more than a wrong type. At tsEncryptedExtensions without a version, the
    // right type 8 still fails, because the missing version is found first. A CertificateRequest
    // (13) fits tsCertificateOrRequest but no longer tsCertificate13. The last row puts a TLS 1.2
    // step under TLS 1.3, where the right type for that step is refused too.
    const std::vector<StepCase> cases = {
        {TWireloTlsVersion::tvNone, TWireloTlsStep::tsServerHello, 1, "Expected TLS ServerHello"},
        {TWireloTlsVersion::tvNone, TWireloTlsStep::tsServerHello, 8, "Expected TLS ServerHello"},
        {TWireloTlsVersion::tvNone, TWireloTlsStep::tsEncryptedExtensions, 8, "TLS version is not negotiated"},
        {TWireloTlsVersion::tvTls13, TWireloTlsStep::tsEncryptedExtensions, 11, "Expected TLS EncryptedExtensions"},
        {TWireloTlsVersion::tvTls13, TWireloTlsStep::tsCertificateOrRequest, 15, "Expected TLS Certificate"},
        {TWireloTlsVersion::tvTls13, TWireloTlsStep::tsCertificate13, 13, "Expected TLS Certificate"},
        {TWireloTlsVersion::tvTls13, TWireloTlsStep::tsCertificateVerify, 20, "Expected TLS CertificateVerify"},
        {TWireloTlsVersion::tvTls13, TWireloTlsStep::tsFinished13, 15, "Expected TLS Finished"},
        {TWireloTlsVersion::tvTls13, TWireloTlsStep::tsDone, 20, "Unexpected TLS handshake message"},
        {TWireloTlsVersion::tvTls13, TWireloTlsStep::tsCertificate12, 11, "Unexpected TLS handshake message"},
    };
    for (const StepCase& c : cases) {
        auto client = StartedClient();
        Access::version(*client) = c.version;
        Access::step(*client) = c.step;
        // Called directly, past the record layer and the handshake buffer. The message is a bare
        // header with an empty body, so these errors must come before the body is parsed.
        EXPECT_EQ(TlsErrorOf([&] { Access::DispatchHandshake(*client, TBytes{c.type, 0, 0, 0}); }),
                  (TlsErrorInfo{c.error, 10}))
            << static_cast<int>(c.step) << " type " << static_cast<int>(c.type);
    }
}

TEST(TlsClientRecordTest, RequireHandshakeBufferEmptyNamesTheMessage) {
    auto client = StartedClient();
    EXPECT_EQ(TlsErrorOf([&] { Access::RequireHandshakeBufferEmpty(*client, "TLS Finished"); }), TlsErrorInfo{});
    // One byte is enough, even though it is not a whole message header. TLS 1.3 does not let a
    // handshake message span a key change, so what is left over at that point would belong to the
    // old keys.
    Access::handshakeBuffer(*client).Append(TBytes{20});
    EXPECT_EQ(TlsErrorOf([&] { Access::RequireHandshakeBufferEmpty(*client, "TLS Finished"); }),
              (TlsErrorInfo{"Handshake data follows TLS Finished", 10}));
}

TEST(TlsClientRecordTest, SendHandshakeRecordVersionAndProtection) {
    auto client = StartedClient();
    const TBytes message = {20, 0, 0, 2, 0xAA, 0xBB};
    // The last argument asks for protection. Without it the message goes out as it is, and the
    // record version depends on the retry: 0x0301 before a HelloRetryRequest, 0x0303 after it.
    Access::SendHandshake(*client, message, false);
    Access::retryReceived(*client) = true;
    Access::SendHandshake(*client, message, false);
    const auto records = SplitRecords(DrainOutput(*client));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].version, 0x0301);
    EXPECT_EQ(records[1].version, 0x0303);
    EXPECT_EQ(records[1].payload, message);

    // Asking for protection without write keys raises instead of falling back to a readable
    // record.
    EXPECT_EQ(TlsErrorOf([&] { Access::SendHandshake(*client, message, true); }),
              (TlsErrorInfo{"TLS write keys are not installed", 80}));
    auto pair = EstablishedClient(kTls13Aes, TWireloTlsVersion::tvTls13);
    Access::SendHandshake(*pair.client, message, true);
    const auto opened = OpenClientRecords(*pair.client, *pair.serverRead);
    ASSERT_EQ(opened.size(), 1u);
    // Under TLS 1.3 the outer header says application data, so this is the inner type, recovered
    // when the record is opened.
    EXPECT_EQ(opened[0].type, content::kHandshake);
    EXPECT_EQ(opened[0].payload, message);
}

TEST(TlsClientRecordTest, ProtectedApplicationDataIsReadBack) {
    auto pair = EstablishedClient(kGcm128, TWireloTlsVersion::tvTls12);
    const TBytes data = Pattern(5000, 3);
    const TBytes input =
        Concat({ServerRecord(*pair.serverWrite, 23, data), ServerRecord(*pair.serverWrite, 23, Pattern(10, 4))});
    EXPECT_EQ(Feed(*pair.client, input), R::prProgressed);
    TBytes read(5010);
    // One read takes the plaintext of both records, 5000 + 10 bytes: record borders are not kept
    // in the queue.
    EXPECT_EQ(pair.client->ReadPlaintext(read, 0, 5010), 5010);
    EXPECT_EQ(read, Concat({data, Pattern(10, 4)}));

    // A damaged record fails the engine with the record layer's own text and alert.
    TBytes damaged = ServerRecord(*pair.serverWrite, 23, data);
    // The last byte belongs to the GCM tag, so length and header stay valid and the fault is found
    // only when the tag is checked.
    damaged.back() ^= 1;
    EXPECT_EQ(Feed(*pair.client, damaged), R::prFailed);
    EXPECT_EQ(pair.client->AlertCode(), alert::kBadRecordMac);
}

// The sizes are those of the plaintext in each record, in sending order, and they add up to count.
struct WriteCase {
    const char* name;
    uint16_t suite;
    TWireloTlsVersion version;
    size_t count;
    std::vector<size_t> recordSizes;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class TlsClientWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(TlsClientWriteTest, PlaintextIsCutIntoRecords) {
    const WriteCase& c = GetParam();
    auto pair = EstablishedClient(c.suite, c.version);
    // Seven bytes stand before the range to be written. They must not appear in the output, which
    // the comparison of the joined plaintext shows.
    const TBytes data = Pattern(c.count + 7, 5);
    ASSERT_EQ(pair.client->WritePlaintext(data, 7, static_cast<int64_t>(c.count)), static_cast<int32_t>(c.count));
    const auto opened = OpenClientRecords(*pair.client, *pair.serverRead);
    std::vector<size_t> sizes;
    TBytes joined;
    for (const TestRecord& r : opened) {
        EXPECT_EQ(r.type, content::kApplicationData);
        sizes.push_back(r.payload.size());
        joined.insert(joined.end(), r.payload.begin(), r.payload.end());
    }
    EXPECT_EQ(sizes, c.recordSizes);
    EXPECT_EQ(joined, TBytes(data.begin() + 7, data.end()));
}

// A record carries at most 16384 plaintext bytes, so 40000 becomes 16384 + 16384 + 7232. Under TLS
// 1.0 with CBC the first byte goes alone and the rest is cut as usual: 1 + 16384 + 16384 + 7231.
// There the IV is the last block of the record before, while TLS 1.1 sends one with each record
// and needs no split. An empty write queues no record at all.
INSTANTIATE_TEST_SUITE_P(
    Sizes, TlsClientWriteTest,
    ::testing::Values(WriteCase{"Tls12Gcm40000", kGcm128, TWireloTlsVersion::tvTls12, 40000, {16384, 16384, 7232}},
                      WriteCase{"Tls10Cbc40000", kCbcSha, TWireloTlsVersion::tvTls10, 40000, {1, 16384, 16384, 7231}},
                      WriteCase{"Tls10CbcOneByte", kCbcSha, TWireloTlsVersion::tvTls10, 1, {1}},
                      WriteCase{"Tls10Cbc16385", kCbcSha, TWireloTlsVersion::tvTls10, 16385, {1, 16384}},
                      WriteCase{"Tls11CbcNoSplit", kCbcSha, TWireloTlsVersion::tvTls11, 16385, {16384, 1}},
                      WriteCase{"Tls13Exact16384", kTls13Aes, TWireloTlsVersion::tvTls13, 16384, {16384}},
                      WriteCase{"Nothing", kGcm128, TWireloTlsVersion::tvTls12, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TlsClientRecordTest, Tls10CbcSplitsEveryWrite) {
    auto pair = EstablishedClient(kCbcSha, TWireloTlsVersion::tvTls10);
    const TBytes data = Pattern(3);
    pair.client->WritePlaintext(data, 0, 3);
    // The split belongs to the write, not to the connection, so a second call starts with a single
    // byte again.
    pair.client->WritePlaintext(data, 0, 3);
    std::vector<size_t> sizes;
    // Opened in the order queued, because each TLS 1.0 CBC record takes its IV from the one before
    // it.
    for (const TestRecord& r : OpenClientRecords(*pair.client, *pair.serverRead)) sizes.push_back(r.payload.size());
    EXPECT_EQ(sizes, (std::vector<size_t>{1, 2, 1, 2}));
}

TEST(TlsClientRecordTest, MisuseRaisesAndLeavesTheEngineAsItWas) {
    auto fresh = NewTlsClient("server.test");
    const TBytes bytes(10, 0);
    EXPECT_EQ(TlsErrorOf([&] { (void)fresh->ProcessInput(bytes, 0, 10); }),
              (TlsErrorInfo{"Start the TLS handshake before input", 80}));
    // Raising is not failing: the state is still tlsNew and no error text is stored, so the caller
    // could still start the handshake.
    EXPECT_EQ(fresh->State(), TWireloTlsState::tlsNew);
    EXPECT_EQ(fresh->ErrorText(), "");

    auto pair = EstablishedClient(kGcm128, TWireloTlsVersion::tvTls12);
    TWireloTlsClient& client = *pair.client;
    // Bad start, bad count, an end at 5 + 6 = 11 in a buffer of 10, and a start past the end,
    // which is refused even with a count of 0.
    for (const auto& range : std::vector<std::pair<int64_t, int64_t>>{{-1, 1}, {0, -1}, {5, 6}, {11, 0}}) {
        const int64_t offset = range.first;
        const int64_t count = range.second;
        EXPECT_EQ(TlsErrorOf([&] { (void)client.ProcessInput(bytes, offset, count); }),
                  (TlsErrorInfo{"TLS input range is out of bounds", 80}));
        EXPECT_EQ(TlsErrorOf([&] { client.WritePlaintext(bytes, offset, count); }),
                  (TlsErrorInfo{"TLS plaintext range is out of bounds", 80}));
    }
    TBytes out(4);
    // 2 + 3 = 5 is more than the 4 bytes of room. The range is checked although nothing is waiting
    // to be taken.
    EXPECT_EQ(TlsErrorOf([&] { client.TakeOutput(out, 2, 3); }), (TlsErrorInfo{"TLS output range is out of bounds", 80}));
    EXPECT_EQ(TlsErrorOf([&] { client.ReadPlaintext(out, 5, 0); }), (TlsErrorInfo{"TLS output range is out of bounds", 80}));
    EXPECT_EQ(TlsErrorOf([&] { client.StartHandshake(); }), (TlsErrorInfo{"TLS handshake has already been started", 80}));
    // The handshake was set as finished without a Certificate message, so the list is empty and
    // index 0 is already out of bounds.
    EXPECT_EQ(client.PeerCertificateCount(), 0);
    for (int32_t index : {-1, 0})
        EXPECT_EQ(TlsErrorOf([&] { client.GetPeerCertificate(index); }),
                  (TlsErrorInfo{"TLS peer-certificate index is out of bounds", 80}));
    // After all the refused calls the engine is still established and has no alert queued.
    EXPECT_EQ(client.State(), TWireloTlsState::tlsEstablished);
    EXPECT_EQ(client.PendingOutput(), 0);

    auto handshaking = StartedClient();
    // Before the handshake ends a write gets the same text as after Close: in both states writing
    // is not open.
    EXPECT_EQ(TlsErrorOf([&] { handshaking->WritePlaintext(bytes, 0, 1); }),
              (TlsErrorInfo{"TLS application-data writes are closed", 80}));
    client.Close();
    // Close queues output of its own. Draining it first lets the zero below show that the refused
    // write added nothing.
    DrainOutput(client);
    EXPECT_EQ(TlsErrorOf([&] { client.WritePlaintext(bytes, 0, 1); }),
              (TlsErrorInfo{"TLS application-data writes are closed", 80}));
    EXPECT_EQ(client.PendingOutput(), 0);
}

TEST(TlsClientRecordTest, FailedEngineIgnoresLaterInput) {
    auto client = StartedClient();
    ASSERT_EQ(Feed(*client, RecordBytes(99, 0x0303, {1})), R::prFailed);
    const TBytes alertRecord = DrainOutput(*client);
    // A fatal alert (2) with unexpected_message (10). It goes out unprotected because no write
    // keys exist, and under 0x0303, unlike the first ClientHello.
    EXPECT_EQ(alertRecord, RecordBytes(21, 0x0303, {2, 10}));
    // Good and bad input alike: nothing is looked at, nothing queued, the first error stays.
    for (const TBytes& input : {RecordBytes(23, 0x0303, {1}), TBytes{0xFF, 0xFF}, TBytes{}}) {
        EXPECT_EQ(Feed(*client, input), R::prFailed);
        EXPECT_EQ(client->PendingInput(), 0);
    }
    // The text quotes the six bytes of the record: 99 is the letter c, then version, length and
    // payload. Since they were the first bytes from the server, they are reported as an answer
    // that is not TLS.
    EXPECT_EQ(client->ErrorText(), "The server did not answer with TLS: it sent \"c\\x03\\x03\\x00\\x01\\x01\"");
    EXPECT_EQ(client->PendingOutput(), 0);
}

TEST(TlsClientRecordTest, FirstBytesThatCannotStartARecordAreNamed) {
    struct Case {
        const char* name;
        std::string answer;
        std::string shown;  // in the text after "it sent "
        uint8_t alert;      // the one the header's first fault calls for
    };
    const std::string page = "HTTP/1.1 400 Bad Request\r\nServer: lab\r\nContent-Length: 0\r\n\r\n";
    // The order of the header checks picks the alert: length, then version, then type. P/ is
    // 0x502F = 20527, above 18432, so the web page fails on its length. In the ssh answer the
    // length bytes are -2, 0x2D32 = 11570, which passes, and the version SH fails. With a good
    // length and version the type 0x63 is left to fail. At most 40 bytes are shown, and dots
    // follow when more came.
    const std::vector<Case> cases = {
        // "P/" read as a length is above the record limit.
        {"web server", page, "\"HTTP/1.1 400 Bad Request\\r\\nServer: lab\\r\\nC\"...", alert::kRecordOverflow},
        {"ssh server", "SSH-2.0-lab\r\n", "\"SSH-2.0-lab\\r\\n\"", alert::kProtocolVersion},
        {"unknown content type", std::string("\x63\x03\x03\x00\x01\x01", 6), "\"c\\x03\\x03\\x00\\x01\\x01\"",
         alert::kUnexpectedMessage},
        {"quote and backslash", std::string("\"\\\x02\x00\x00\xFF", 6), "\"\\\"\\\\\\x02\\x00\\x00\\xFF\"", alert::kProtocolVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = StartedClient();
        EXPECT_EQ(Feed(*client, TBytes(c.answer.begin(), c.answer.end())), R::prFailed);
        EXPECT_EQ(client->ErrorText(), "The server did not answer with TLS: it sent " + c.shown);
        EXPECT_EQ(client->AlertCode(), c.alert);
        // The alert sent to the server has to be the one the caller reads from AlertCode.
        EXPECT_EQ(SplitRecords(DrainOutput(*client)).back().payload, (TBytes{2, c.alert}));
    }
    // Only the first bytes are judged so: later records keep their own texts.
    auto client = StartedClient();
    // The compatibility record is dropped, yet it counts as a valid start. The same type 99 that
    // was quoted as a foreign answer above now gets the plain record error.
    ASSERT_EQ(Feed(*client, RecordBytes(20, 0x0303, {1})), R::prProgressed);  // compatibility record
    EXPECT_EQ(Feed(*client, RecordBytes(99, 0x0303, {1})), R::prFailed);
    EXPECT_EQ(client->ErrorText(), "Unknown TLS record content type");
}

TEST(TlsClientRecordTest, ApplicationDataStillArrivesAfterOurClose) {
    auto pair = EstablishedClient(kGcm128, TWireloTlsVersion::tvTls12);
    // Close ends our own sending only. The read keys stay in use, so data the server sent before
    // it saw our close is still opened and queued for the caller.
    pair.client->Close();
    ASSERT_EQ(pair.client->State(), TWireloTlsState::tlsClosing);
    EXPECT_EQ(Feed(*pair.client, ServerRecord(*pair.serverWrite, 23, Pattern(50))), R::prProgressed);
    EXPECT_EQ(pair.client->PlaintextAvailable(), 50);
}

}  // namespace
}  // namespace quenvail::crypto::tls
