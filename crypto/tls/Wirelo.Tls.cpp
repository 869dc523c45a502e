// The engine's queues, the intake of records, their dispatch by content type, the routing
// of handshake messages by the expected step, application data and the server's
// certificate list.
#include "crypto/tls/Wirelo.Tls.h"

#include "crypto/Wirelo.Crypto.Support.h"
#include "crypto/tls/Wirelo.Tls.Messages.h"

#include <algorithm>
#include <cstdint>
#include <exception>

namespace quenvail::crypto::tls {

namespace {

// One byte of content type, two of version and two of payload length, as ProcessRecords reads
// them.
constexpr int32_t kRecordHeaderLength = 5;
constexpr int32_t kMaxRecordPayload = 18432;
// Bounds the bytes waiting in incoming_, counting a leftover partial record together with the
// newly supplied data.
constexpr int64_t kMaxIncoming = 4194304;
// A three-byte length reaches 16777215, and the four header bytes bring that to 16777219.
constexpr int64_t kMaxHandshakeBuffer = 16777219;  // one largest message with its header
// Bounds decrypted data that the caller has not yet fetched with ReadPlaintext.
constexpr int64_t kMaxPlaintextQueue = 16777216;
constexpr int64_t kMaxPlaintextPerRecord = 16384;
constexpr size_t kMaxPeerCertificates = 64;
constexpr int64_t kMaxPeerCertificateBytes = 4194304;

constexpr int64_t kMaxShownForeignBytes = 40;

// Network byte order: the bytes 03 01 give 0x0301. Both bytes must already be queued;
// ProcessRecords makes sure of that by waiting for a full header.
uint16_t PeekUInt16(const TWireloTlsByteQueue& queue, int64_t offset) {
    return static_cast<uint16_t>((queue.PeekByte(offset) << 8) | queue.PeekByte(offset + 1));
}

// Whether a record header could be the start of a TLS answer: a content type TLS defines
// and a version whose major byte is 3.
bool CouldStartTlsRecord(uint8_t contentType, uint8_t versionMajor) {
    // The range test relies on the four content types being consecutive, 20 to 23. An answer
    // starting with "H" (72) falls outside it.
    return contentType >= content::kChangeCipherSpec && contentType <= content::kApplicationData && versionMajor == 3;
}

// The first bytes of an answer that is not TLS, printable and cut short, for the error
// text ("HTTP/1.1 400 Bad Request\r\n..." from a web server on the wrong port).
std::string ShowForeignBytes(const TWireloTlsByteQueue& queue) {
    // The bytes are only peeked at, so building the error text does not consume the queue.
    const int64_t shown = std::min<int64_t>(queue.Count(), kMaxShownForeignBytes);
    std::string text = "\"";
    for (int64_t i = 0; i < shown; ++i) {
        const uint8_t b = queue.PeekByte(i);
        if (b == '\r') {
            text += "\\r";
        } else if (b == '\n') {
            text += "\\n";
        } else if (b == '"' || b == '\\') {
            // Quotes and backslashes are escaped so that they cannot be mistaken for the closing
            // quote or for one of the escapes written here.
            text += '\\';
            text += static_cast<char>(b);
        } else if (b >= 0x20 && b < 0x7F) {
            text += static_cast<char>(b);
        } else {
            // Two hex digits, high half first: the byte 0x1F has the halves 1 and 15 and becomes
            // \x1F.
            constexpr char kHex[] = "0123456789ABCDEF";
            text += "\\x";
            text += kHex[b >> 4];
            text += kHex[b & 15];
        }
    }
    text += "\"";
    // The dots stand outside the quotes, marking that more was queued and not that the server sent
    // them.
    if (queue.Count() > shown) text += "...";
    return text;
}

}  // namespace

TWireloTlsClient::TWireloTlsClient(std::string serverName, TWireloTlsCertificateCheck certificateCheck)
    : serverName_(std::move(serverName)), certificateCheck_(std::move(certificateCheck)) {}

// WipeSecrets covers only its own list of byte fields, so the certificates and the transcript need
// their separate calls.
TWireloTlsClient::~TWireloTlsClient() {
    WipeSecrets();
    ClearPeerCertificates();
    transcript_.Clear();
}

std::unique_ptr<TWireloTlsClient> NewTlsClient(const std::string& serverName, TWireloTlsCertificateCheck certificateCheck) {
    return std::make_unique<TWireloTlsClient>(serverName, std::move(certificateCheck));
}

bool TWireloTlsClient::LegacyVersionNegotiated() const {
    return version_ == TWireloTlsVersion::tvTls12 || version_ == TWireloTlsVersion::tvTls11 ||
           version_ == TWireloTlsVersion::tvTls10;
}

bool TWireloTlsClient::ClosedDuringHandshake() const { return writeClosed_ && !handshakeComplete_; }

// tlsClosing alone is not enough, because our close can also come in the middle of a handshake;
// handshakeComplete_ tells the two cases apart.
bool TWireloTlsClient::ReadsAfterHandshake() const {
    return state_ == TWireloTlsState::tlsEstablished || (state_ == TWireloTlsState::tlsClosing && handshakeComplete_);
}

void TWireloTlsClient::StartHandshake() {
    if (state_ != TWireloTlsState::tlsNew)
        throw EWireloTlsError("TLS handshake has already been started", alert::kInternalError);
    try {
        // Wiped before being replaced, since assigning a new value would not by itself erase the
        // old bytes.
        WipeBytes(clientRandom_);
        clientRandom_ = GenerateRandomBytes(32);
        WipeBytes(sessionId_);
        sessionId_ = GenerateRandomBytes(32);
        CreateKeyShare(29);
        TBytes hello = BuildClientHello();
        const TWipeBytesOnExit wipeHello(hello);
        // The transcript takes the bare handshake message; the record header that SendHandshake
        // puts around it is not part of what is hashed.
        transcript_.AddMessage(hello);
        SendHandshake(hello, false);
        // State and step move only after everything that can throw has succeeded, so no input is
        // accepted for a hello that was never queued.
        state_ = TWireloTlsState::tlsHandshaking;
        step_ = TWireloTlsStep::tsServerHello;
    } catch (const std::exception& e) {
        // Sets the failed state directly and does not go through Fail, so no alert is queued, and
        // outgoing_ is emptied because nothing of this attempt should reach the server. The
        // exception goes on to the caller, whereas faults during ProcessInput are answered with
        // prFailed.
        errorText_ = e.what();
        state_ = TWireloTlsState::tlsFailed;
        step_ = TWireloTlsStep::tsNone;
        WipeSecrets();
        transcript_.Clear();
        outgoing_.Clear();
        throw;
    }
}

TWireloTlsProcessResult TWireloTlsClient::ProcessInput(const TBytes& data, int64_t offset, int64_t count) {
    // Misuse throws before any state is touched. An engine that has already failed answers
    // prFailed and does not take the data.
    if (!TlsRangeFits(offset, count, static_cast<int64_t>(data.size())))
        throw EWireloTlsError("TLS input range is out of bounds", alert::kInternalError);
    if (state_ == TWireloTlsState::tlsFailed) return TWireloTlsProcessResult::prFailed;
    if (state_ == TWireloTlsState::tlsNew)
        throw EWireloTlsError("Start the TLS handshake before input", alert::kInternalError);
    // The limit is inclusive: with 4194300 bytes waiting, four more fit and a fifth fails the
    // engine. The check comes before Append, so the queue never grows past it.
    if (incoming_.Count() + count > kMaxIncoming) {
        Fail("TLS input queue is full", alert::kRecordOverflow, true);
        return TWireloTlsProcessResult::prFailed;
    }
    bool handledRecord = false;
    try {
        incoming_.Append(data, offset, count);
        ProcessRecords(handledRecord);
    } catch (const EWireloTlsError& e) {
        // This error brings the alert chosen where the fault was found. The handlers below have no
        // such choice and send internal_error.
        Fail(e.Message(), e.AlertCode(), true);
    } catch (const EWireloCryptoError& e) {
        Fail("TLS crypto failure: " + e.Message(), alert::kInternalError, true);
    } catch (const std::exception& e) {
        Fail(std::string("TLS internal failure: ") + e.what(), alert::kInternalError, true);
    } catch (...) {
        // A certificate check of the caller's may raise anything.
        Fail("TLS internal failure: unknown exception", alert::kInternalError, true);
    }
    // The state decides, not whether something was caught, because a handler can fail the engine
    // without throwing. Failure also outranks progress: records handled earlier in the same call
    // do not turn the answer into prProgressed.
    if (state_ == TWireloTlsState::tlsFailed) return TWireloTlsProcessResult::prFailed;
    return handledRecord ? TWireloTlsProcessResult::prProgressed : TWireloTlsProcessResult::prNeedInput;
}

// Cuts whole records off the front of incoming_ until fewer bytes remain than the next one needs.
// handledRecord is set once a record is removed, even one dropped after the server's close.
void TWireloTlsClient::ProcessRecords(bool& handledRecord) {
    while (incoming_.Count() >= kRecordHeaderLength) {
        const uint8_t contentType = incoming_.PeekByte(0);
        const uint16_t recordVersion = PeekUInt16(incoming_, 1);
        const int32_t length = PeekUInt16(incoming_, 3);
        // Applies only until the first whole record has been taken; later headers are judged by
        // the ordinary checks.
        if (!recordReceived_ && step_ == TWireloTlsStep::tsServerHello &&
            !CouldStartTlsRecord(contentType, incoming_.PeekByte(1))) {
            // The server's very first bytes are some other protocol. The alert stays the
            // one the header's first fault calls for; only the text says what happened.
            const uint8_t alertCode = length > kMaxRecordPayload ? alert::kRecordOverflow
                                      : incoming_.PeekByte(1) != 3 ? alert::kProtocolVersion
                                                                   : alert::kUnexpectedMessage;
            throw EWireloTlsError("The server did not answer with TLS: it sent " + ShowForeignBytes(incoming_),
                                  alertCode);
        }
        // Refused from the header alone, so a hostile length never makes us wait for its body.
        if (length > kMaxRecordPayload) throw EWireloTlsError("TLS record is too large", alert::kRecordOverflow);
        // A partial record stays queued with its header, and the next ProcessInput call starts
        // over from that header.
        if (incoming_.Count() < kRecordHeaderLength + length) return;
        TBytes payload = incoming_.Peek(kRecordHeaderLength, length);
        const TWipeBytesOnExit wipePayload(payload);
        // Removed before it is handled, so a record whose handler throws is not met again at the
        // front of the queue.
        incoming_.Discard(kRecordHeaderLength + length);
        handledRecord = true;
        recordReceived_ = true;
        // Nothing the server sends after its close_notify counts (RFC 8446 section 6.1).
        if (peerClosed_) continue;
        HandleRecord(contentType, recordVersion, payload);
    }
}

void TWireloTlsClient::HandleRecord(uint8_t contentType, uint16_t recordVersion, const TBytes& payload) {
    // A numeric range over the wire versions 0x0301 to 0x0303. TLS 1.3 fits in, since its records
    // carry 0x0303.
    if (recordVersion < kRecordVersionTls10 || recordVersion > kRecordVersionTls12)
        throw EWireloTlsError("Unsupported TLS record version", alert::kProtocolVersion);
    // Looked at before decryption because TLS 1.3 sends this record in the clear even when read
    // keys are already installed. In the older versions it is a real message and goes on to the
    // switch below.
    if (contentType == content::kChangeCipherSpec) {
        if (ClosedDuringHandshake()) return;
        // The compatibility ChangeCipherSpec of a TLS 1.3 handshake: dropped, never decrypted
        // or hashed.
        const bool compatibility = state_ == TWireloTlsState::tlsHandshaking && payload.size() == 1 &&
                                   payload[0] == 1 &&
                                   (version_ == TWireloTlsVersion::tvTls13 || version_ == TWireloTlsVersion::tvNone);
        // Only a single byte of value 1 during the handshake qualifies. tvNone counts as well,
        // since the record may come while no version has been settled.
        if (compatibility) {
            if (recordVersion != kRecordVersionTls12)
                throw EWireloTlsError("Invalid TLS ChangeCipherSpec version", alert::kProtocolVersion);
            return;
        }
        // From here the version must match exactly: once TLS 1.1 is negotiated, only 0x0302 is
        // accepted.
        if (LegacyVersionNegotiated() && recordVersion != TlsVersionToWire(version_))
            throw EWireloTlsError("Invalid TLS ChangeCipherSpec version", alert::kProtocolVersion);
    }

    // Starts as the outer type, which is final for plaintext records. TLS 1.3 carries the real
    // type inside the encrypted payload, so the switch must look at this value and not at
    // contentType.
    uint8_t innerType = contentType;
    TBytes plain;
    // Set up while plain is still empty, so the bytes are also wiped when Unprotect or a handler
    // throws.
    const TWipeBytesOnExit wipePlain(plain);
    if (readProtection_)
        readProtection_->Unprotect(contentType, recordVersion, payload, innerType, plain);
    else
        plain = payload;

    switch (innerType) {
        case content::kChangeCipherSpec:
            if (!LegacyVersionNegotiated())
                throw EWireloTlsError("Unexpected TLS ChangeCipherSpec", alert::kUnexpectedMessage);
            HandleChangeCipherSpec(plain);
            return;
        case content::kAlert:
            // Unlike handshake records, alerts are still read after we closed in the middle of the
            // handshake.
            HandleAlert(plain);
            return;
        case content::kHandshake:
            if (ClosedDuringHandshake()) return;
            // Counts the partial message already waiting plus this fragment, before anything is
            // appended.
            if (handshakeBuffer_.Count() + static_cast<int64_t>(plain.size()) > kMaxHandshakeBuffer)
                throw EWireloTlsError("TLS handshake buffer is too large", alert::kDecodeError);
            HandleHandshakeData(plain);
            return;
        case content::kApplicationData:
            if (!ReadsAfterHandshake())
                throw EWireloTlsError("Application data before TLS handshake", alert::kUnexpectedMessage);
            // The caller has to drain the queue with ReadPlaintext: with 16777216 bytes unread,
            // the next record that carries data fails the connection. The alert is internal_error
            // because the server did nothing wrong.
            if (plaintext_.Count() + static_cast<int64_t>(plain.size()) > kMaxPlaintextQueue)
                throw EWireloTlsError("TLS application-data queue is full", alert::kInternalError);
            plaintext_.Append(plain);
            return;
        default:
            throw EWireloTlsError("Unknown TLS record content type", alert::kUnexpectedMessage);
    }
}

void TWireloTlsClient::HandleHandshakeData(const TBytes& data) {
    handshakeBuffer_.Append(data);
    // Messages may span records and a record may hold several; a handler that fails the
    // engine empties the buffer, which ends the loop.
    while (handshakeBuffer_.Count() >= 4) {
        // Byte 0 is the message type and bytes 1 to 3 the body length, high byte first: 00 01 2C
        // means 300 bytes of body and 304 in all.
        const int64_t length = (int64_t{handshakeBuffer_.PeekByte(1)} << 16) | (int64_t{handshakeBuffer_.PeekByte(2)} << 8) |
                               handshakeBuffer_.PeekByte(3);
        // An incomplete message waits here for later records.
        if (handshakeBuffer_.Count() < 4 + length) return;
        TBytes message = handshakeBuffer_.Peek(0, 4 + length);
        const TWipeBytesOnExit wipeMessage(message);
        // Taken out before dispatch, so that a handler calling RequireHandshakeBufferEmpty sees
        // only what follows its own message.
        handshakeBuffer_.Discard(4 + length);
        DispatchHandshake(message);
    }
}

// Routes one whole message, header included. The order of the tests matters: ServerHello comes
// first because no version is known yet, then the older versions leave for their own handler, and
// only TLS 1.3 reaches the steps below.
void TWireloTlsClient::DispatchHandshake(const TBytes& message) {
    // HandleHandshakeData never passes fewer than four bytes; the test protects the read of
    // message[0] from any other caller.
    if (message.size() < 4) throw EWireloTlsError("Truncated TLS message", alert::kDecodeError);
    const uint8_t type = message[0];
    if (step_ == TWireloTlsStep::tsServerHello) {
        if (type != handshake::kServerHello)
            throw EWireloTlsError("Expected TLS ServerHello", alert::kUnexpectedMessage);
        HandleServerHello(message);
        return;
    }
    // Takes every later message of TLS 1.0 to 1.2, including those that arrive after the handshake
    // has finished.
    if (LegacyVersionNegotiated()) {
        HandleLegacyHandshakeMessage(message);
        return;
    }
    if (version_ != TWireloTlsVersion::tvTls13)
        throw EWireloTlsError("TLS version is not negotiated", alert::kUnexpectedMessage);
    // Must come before the switch, which has no case for a finished handshake and would refuse
    // every post-handshake message.
    if (ReadsAfterHandshake()) {
        HandlePostHandshake(message);
        return;
    }
    switch (step_) {
        case TWireloTlsStep::tsEncryptedExtensions:
            if (type != handshake::kEncryptedExtensions)
                throw EWireloTlsError("Expected TLS EncryptedExtensions", alert::kUnexpectedMessage);
            HandleEncryptedExtensions(message);
            return;
        case TWireloTlsStep::tsCertificateOrRequest:
            // The one step here with two valid messages, as the request is optional. Once it has
            // been seen, tsCertificate13 accepts only a Certificate, so a second request is
            // refused.
            if (type == handshake::kCertificateRequest) {
                HandleCertificateRequest(message);
                return;
            }
            if (type != handshake::kCertificate)
                throw EWireloTlsError("Expected TLS Certificate", alert::kUnexpectedMessage);
            HandleCertificate(message);
            return;
        case TWireloTlsStep::tsCertificate13:
            if (type != handshake::kCertificate)
                throw EWireloTlsError("Expected TLS Certificate", alert::kUnexpectedMessage);
            HandleCertificate(message);
            return;
        case TWireloTlsStep::tsCertificateVerify:
            if (type != handshake::kCertificateVerify)
                throw EWireloTlsError("Expected TLS CertificateVerify", alert::kUnexpectedMessage);
            HandleCertificateVerify(message);
            return;
        case TWireloTlsStep::tsFinished13:
            if (type != handshake::kFinished)
                throw EWireloTlsError("Expected TLS Finished", alert::kUnexpectedMessage);
            HandleFinished(message);
            return;
        // Reached for tsNone, tsDone and the steps that belong to the older versions.
        default:
            throw EWireloTlsError("Unexpected TLS handshake message", alert::kUnexpectedMessage);
    }
}

// Anything left over came in under the old keys and would otherwise be treated as if it followed
// the key change. Even a single byte of a next message is enough to refuse.
void TWireloTlsClient::RequireHandshakeBufferEmpty(const char* what) const {
    if (handshakeBuffer_.Count() != 0)
        throw EWireloTlsError(std::string("Handshake data follows ") + what, alert::kUnexpectedMessage);
}

// Only queues the record in outgoing_; the caller fetches it with TakeOutput. Asking for
// protection before the write keys exist is an internal error, and the message is never sent in
// the clear instead.
void TWireloTlsClient::SendHandshake(const TBytes& message, bool protect) {
    TBytes record;
    if (protect) {
        if (!writeProtection_) throw EWireloTlsError("TLS write keys are not installed", alert::kInternalError);
        writeProtection_->Protect(record, content::kHandshake, message);
    } else {
        // The first ClientHello goes out as 0x0301 for servers that check it; the second as 0x0303.
        record = BuildPlaintextRecord(content::kHandshake, message,
                                      retryReceived_ ? kRecordVersionTls12 : kRecordVersionTls10);
    }
    outgoing_.Append(record);
}

// Each buffer is wiped first because clearing the vector only releases the memory. The byte total
// goes back to zero with the list, or the next list would be measured against the old sum. The
// stored verdict stays.
void TWireloTlsClient::ClearPeerCertificates() {
    for (TBytes& certificate : peerCertificates_) WipeBytes(certificate);
    peerCertificates_.clear();
    peerCertificateBytes_ = 0;
    peerKey_.reset();
}

// Entries must be added in the order received, because FinishPeerCertificates takes the first as
// the leaf. All limits are tested before the copy: the 64th certificate is accepted and the 65th
// refused, and the total may reach exactly 4194304 bytes.
void TWireloTlsClient::AddPeerCertificate(const TBytes& certificate) {
    if (certificate.empty()) throw EWireloTlsError("Empty server certificate", alert::kBadCertificate);
    if (peerCertificates_.size() >= kMaxPeerCertificates)
        throw EWireloTlsError("Too many server certificates", alert::kBadCertificate);
    if (peerCertificateBytes_ + static_cast<int64_t>(certificate.size()) > kMaxPeerCertificateBytes)
        throw EWireloTlsError("Server certificate chain is too large", alert::kBadCertificate);
    peerCertificates_.push_back(certificate);
    peerCertificateBytes_ += static_cast<int64_t>(certificate.size());
}

void TWireloTlsClient::FinishPeerCertificates() {
    if (peerCertificates_.empty()) throw EWireloTlsError("Server sent no certificate", alert::kBadCertificate);
    // The leaf's key is read even without a certificate check, so an unreadable leaf fails the
    // handshake in either case.
    TWireloTlsPeerKeyRead read = TWireloTlsPeerKey::ReadFromCertificate(peerCertificates_.front());
    if (!read.Key)
        throw EWireloTlsError("Invalid server certificate: " + TWireloTlsPeerKey::ReadFailureText(read),
                              alert::kBadCertificate);
    peerKey_ = std::move(read.Key);
    // Without a check the stored verdict keeps its defaults, so Accepted reads true although
    // nothing was judged.
    if (!certificateCheck_) return;
    // The caller's judgement of the chain comes before anything uses the server's key.
    certificateVerdict_ = certificateCheck_(peerCertificates_, serverName_,
                                           suiteParams_.KeyExchange == TWireloTlsKeyExchange::kxRsa);
    // The verdict already sits in the member before a refusal throws, so the caller can still read
    // the reason and the fingerprint from the failed engine.
    const TWireloTlsCertificateVerdict& verdict = certificateVerdict_;
    // close_notify is no error alert and would make a refusal look like an orderly close, so
    // bad_certificate takes its place. ProcessInput catches the exception and passes its text and
    // alert to Fail.
    if (!verdict.Accepted)
        throw EWireloTlsError(verdict.Text.empty() ? std::string("TLS server certificate was refused") : verdict.Text,
                              verdict.AlertCode == alert::kCloseNotify ? alert::kBadCertificate : verdict.AlertCode);
}

void TWireloTlsClient::WipeSecrets() {
    // The list holds pointers so that the members themselves are wiped and not copies of them. A
    // new secret field has to be added here by hand; the two record protection objects are not
    // touched.
    for (TBytes* bytes :
         {&clientRandom_, &serverRandom_, &sessionId_, &keySharePrivate_, &keySharePublic_, &cookie_,
          &clientHandshakeTrafficSecret_, &serverHandshakeTrafficSecret_, &masterSecret_,
          &clientApplicationTrafficSecret_, &serverApplicationTrafficSecret_, &serverKeyShare_, &dhePrime_,
          &dheGenerator_, &pendingServerKey_, &pendingServerIv_, &pendingServerMacKey_})
        WipeBytes(*bytes);
}

int32_t TWireloTlsClient::PendingOutput() const { return outgoing_.Count(); }

// Hands out queued record bytes with no regard to record borders, so the caller must send them in
// the order taken.
int32_t TWireloTlsClient::TakeOutput(TBytes& buffer, int64_t offset, int64_t count) {
    return outgoing_.Read(buffer, offset, count);
}

int32_t TWireloTlsClient::PlaintextAvailable() const { return plaintext_.Count(); }

int32_t TWireloTlsClient::ReadPlaintext(TBytes& buffer, int64_t offset, int64_t count) {
    return plaintext_.Read(buffer, offset, count);
}

int32_t TWireloTlsClient::WritePlaintext(const TBytes& data, int64_t offset, int64_t count) {
    // Counts are 32-bit, like the answer.
    if (!TlsRangeFits(offset, count, static_cast<int64_t>(data.size())) || count > INT32_MAX)
        throw EWireloTlsError("TLS plaintext range is out of bounds", alert::kInternalError);
    // Writing needs tlsEstablished, while reading goes on in tlsClosing: after our close_notify
    // the server's data can still arrive, but ours cannot follow.
    if (state_ != TWireloTlsState::tlsEstablished || writeClosed_)
        throw EWireloTlsError("TLS application-data writes are closed", alert::kInternalError);
    // An empty write queues no record, but it still has to pass the checks above.
    if (count == 0) return 0;
    if (!writeProtection_) throw EWireloTlsError("TLS write keys are not installed", alert::kInternalError);
    // TLS 1.0 CBC takes its IV from the previous record: a one-byte first record makes the
    // rest unpredictable to an attacker who chose part of the plaintext.
    const bool splitFirst = version_ == TWireloTlsVersion::tvTls10 && suiteParams_.IsCbc && count > 1;
    int64_t position = offset;
    const int64_t end = offset + count;
    while (position < end) {
        // Every pass moves at least one byte, so position equals offset only the first time. With
        // the split, 20000 bytes go out as records of 1, 16384 and 3615; without it, as 16384 and
        // 3616.
        const int64_t chunk =
            (splitFirst && position == offset) ? 1 : std::min(kMaxPlaintextPerRecord, end - position);
        TBytes piece(data.begin() + position, data.begin() + position + chunk);
        const TWipeBytesOnExit wipePiece(piece);
        TBytes record;
        writeProtection_->Protect(record, content::kApplicationData, piece);
        outgoing_.Append(record);
        position += chunk;
    }
    // The cast cannot lose anything, since counts above INT32_MAX were refused at the top.
    return static_cast<int32_t>(count);
}

int32_t TWireloTlsClient::PeerCertificateCount() const { return static_cast<int32_t>(peerCertificates_.size()); }

// Returns a copy that stays valid after the engine clears its list. Index 0 is the leaf.
TBytes TWireloTlsClient::GetPeerCertificate(int32_t index) const {
    if (index < 0 || index >= PeerCertificateCount())
        throw EWireloTlsError("TLS peer-certificate index is out of bounds", alert::kInternalError);
    return peerCertificates_[static_cast<size_t>(index)];
}

int32_t TWireloTlsClient::PendingInput() const { return incoming_.Count(); }

}  // namespace quenvail::crypto::tls
