/*
 * Turns DNS messages into wire bytes and back, and converts names and addresses between text and
 * binary form. Encode checks the section counts, then writes header, questions and records through
 * one writer, throwing when a value cannot be represented. Decode reads through one bounds-checked
 * reader that the Read functions share; a failure is noted in that reader instead of thrown, later
 * steps test for it, and a failed message ends up empty but for its error. Names are held as
 * escaped text, which SplitDnsName and JoinDnsName convert to and from raw labels, so a dot inside
 * a label survives both directions. The remaining routines build reverse lookup names, search
 * records and match a reply to its query.
 */
#include "net/dns/Wirelo.Dns.Protocol.h"

#include <cstring>

#include "platform/rtl/Rtl.ByteReader.h"
#include "platform/rtl/Rtl.ByteWriter.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Format.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::net {

namespace {

// Counts the length byte of each label and the closing zero byte as well as the label text, in
// WriteName and ReadName alike.
constexpr size_t kMaxNameWire = 255;
// Limits how many pointers one name may follow: the 64th is still taken, the 65th fails the
// decode.
constexpr int kMaxPointers = 64;
constexpr size_t kMaxTexts = 256;
constexpr size_t kMaxOptions = 64;
constexpr size_t kMaxCount = 65535;
constexpr size_t kMaxRData = 65535;

// Header flag masks, by set position.
constexpr uint16_t kFlagMasks[7] = {0x8000, 0x0400, 0x0200, 0x0100, 0x0080, 0x0020, 0x0010};

// Writes the name uncompressed, one length byte before each label. The empty name and "." give no
// labels and so only the zero byte of the root. A throw can leave part of the name in the writer,
// which Encode then discards as a local.
void WriteName(rtl::TByteWriter& w, const std::string& name) {
    const TWireloDnsTextArray labels = SplitDnsName(name);
    // Starts at 1 for the closing zero byte: "example.com" takes 1 + 8 + 4 = 13 bytes.
    size_t wire = 1;
    for (const std::string& label : labels) {
        // A length must stay below 64 because the two top bits of the length byte mark a
        // compression pointer. An empty label would write a zero byte and end the name early.
        if (label.empty() || label.size() >= 64)
            throw EWireloException(rtl::Format("DNS name \"%s\" has an empty or over-long label", name));
        wire += label.size() + 1;
        if (wire > kMaxNameWire)
            throw EWireloException(rtl::Format("DNS name \"%s\" exceeds %d bytes", name, static_cast<int>(kMaxNameWire)));
        w.U8(static_cast<uint8_t>(label.size()));
        w.Bytes(label);
    }
    w.U8(0);
}

// The wire data comes from RData alone. Typed fields such as Address, Target or Texts are filled
// by decoding and are not read here, so changing them does not change the encoded record.
void WriteRecords(rtl::TByteWriter& w, const TWireloDnsRecordArray& records) {
    for (const TWireloDnsRecord& r : records) {
        if (r.RData.size() > kMaxRData)
            throw EWireloException(rtl::Format("%s RDATA is %d bytes; RDLENGTH holds at most %d", DnsTypeName(r.RRType),
                                               static_cast<int64_t>(r.RData.size()), static_cast<int>(kMaxRData)));
        WriteName(w, r.Name);
        w.U16BE(r.RRType);
        // In an OPT record the class field holds the sender's UDP payload size and needs all 16
        // bits; elsewhere the top bit is the mDNS cache-flush flag.
        if (r.RRType == kDnsTypeOPT)
            w.U16BE(r.RRClass);
        else
            w.U16BE(static_cast<uint16_t>(r.RRClass | (r.CacheFlush ? 0x8000 : 0)));
        w.U32BE(r.TTL);
        w.U16BE(static_cast<uint16_t>(r.RData.size()));
        w.Bytes(r.RData);
    }
}

// Lower-case hex without leading zeros: 0x0db8 gives "db8". The test for shift 0 makes the value 0
// come out as "0" instead of nothing.
void AppendHex16(std::string& out, uint16_t v) {
    static const char* digits = "0123456789abcdef";
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned nibble = (v >> shift) & 15u;
        if (nibble != 0 || started || shift == 0) {
            out += digits[nibble];
            started = true;
        }
    }
}

std::string DottedText(const uint8_t* b) {
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

// One to three decimal digits, at most 255, leading zeros allowed.
bool ParseOctet(std::string_view part, uint8_t& out) {
    // The length limit also keeps the sum at 999 or below, so it cannot overflow before the check
    // against 255.
    if (part.empty() || part.size() > 3) return false;
    unsigned v = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 255) return false;
    out = static_cast<uint8_t>(v);
    return true;
}

// On false, out may already hold the leading octets, so callers must not use it then.
bool ParseIpv4(std::string_view text, uint8_t* out) {
    int part = 0;
    size_t start = 0;
    // Runs one step past the last character so that the final octet is closed by the end of the
    // text just as the others are by a dot.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            // The count is tested first, so a fifth part is refused before out[4] could be
            // written.
            if (part >= 4 || !ParseOctet(text.substr(start, i - start), out[part])) return false;
            ++part;
            start = i + 1;
        }
    }
    return part == 4;
}

// The text forms of RFC 4291 section 2.2, without a zone.
bool ParseIpv6(std::string_view text, uint8_t* out) {
    // Groups before "::" collect in head and those after it in tail, because the size of the gap
    // is known only at the end. "2001:db8::1" gives head {2001, db8} and tail {1}.
    uint16_t head[8] = {}, tail[8] = {};
    int nHead = 0, nTail = 0;
    bool compressed = false;
    size_t i = 0;
    // A leading "::" is handled here because the loop expects a group at its start; a single
    // leading colon is an error.
    if (text.size() >= 2 && text[0] == ':' && text[1] == ':') {
        compressed = true;
        i = 2;
        if (i == text.size()) {
            std::memset(out, 0, 16);
            return true;
        }
    } else if (!text.empty() && text[0] == ':') {
        return false;
    }
    while (true) {
        uint16_t* groups = compressed ? tail : head;
        int& n = compressed ? nTail : nHead;
        // One part: hex group, or a dotted IPv4 tail.
        size_t end = i;
        while (end < text.size() && text[end] != ':') ++end;
        const std::string_view part = text.substr(i, end - i);
        if (part.find('.') != std::string_view::npos) {
            // A dotted part may only be the last one. It fills two groups, so at most six may come
            // before it.
            if (end != text.size()) return false;
            uint8_t v4[4];
            if (!ParseIpv4(part, v4) || nHead + nTail + 2 > 8) return false;
            groups[n++] = static_cast<uint16_t>(v4[0] << 8 | v4[1]);
            groups[n++] = static_cast<uint16_t>(v4[2] << 8 | v4[3]);
        } else {
            if (part.empty() || part.size() > 4 || nHead + nTail >= 8) return false;
            unsigned v = 0;
            for (char c : part) {
                const int d = rtl::HexDigitValue(c);
                if (d < 0) return false;
                v = v * 16 + static_cast<unsigned>(d);
            }
            groups[n++] = static_cast<uint16_t>(v);
        }
        if (end == text.size()) break;
        // A ":" follows; "::" starts the compressed part (only once).
        i = end + 1;
        // A second "::" is refused, since the split of the zeros between two gaps would be
        // ambiguous. "1::" ends here with an empty tail, while "1:" is an error.
        if (i < text.size() && text[i] == ':') {
            if (compressed) return false;
            compressed = true;
            ++i;
            if (i == text.size()) break;
        } else if (i == text.size()) {
            return false;
        }
    }
    const int total = nHead + nTail;
    // "::" must stand for at least one group, so at most seven may be written out beside it;
    // without it there must be exactly eight.
    if (compressed ? total > 7 : total != 8) return false;
    uint16_t all[8] = {};
    for (int k = 0; k < nHead; ++k) all[k] = head[k];
    // The tail is aligned to the end and the gap keeps its zeros: a tail of one group lands in
    // all[7].
    for (int k = 0; k < nTail; ++k) all[8 - nTail + k] = tail[k];
    for (int k = 0; k < 8; ++k) {
        out[2 * k] = static_cast<uint8_t>(all[k] >> 8);
        out[2 * k + 1] = static_cast<uint8_t>(all[k]);
    }
    return true;
}

// ---- decoding: every function reads at the cursor of the one reader of a Decode ----

using TReader = rtl::TByteReader;

// A name at the cursor, following compression pointers; the cursor ends after the name's
// own bytes (after the first pointer when there is one).
void ReadName(TReader& r, std::string& name) {
    // Labels gather here and name is assigned only at the end, so a failure leaves the caller's
    // string as it was.
    TWireloDnsTextArray labels;
    size_t wire = 1;
    // Pointer targets must fall strictly, beginning below the start of this name, which rules out
    // loops. For a name at offset 40, a pointer to 12 is accepted, and a further pointer must then
    // aim below 12.
    uint64_t lastJump = r.Offset();
    uint64_t resume = 0;
    int pointers = 0;
    bool jumped = false;
    while (true) {
        const uint64_t at = r.Offset();
        if (r.Remaining() == 0) return r.Fail(TDnsDecodeKind::Truncated, "name runs past the end of the message");
        const uint8_t b = r.U8();
        if (b == 0) break;
        if (b < 64) {
            if (r.Remaining() < b)
                return r.FailAt(at, TDnsDecodeKind::Truncated, "label runs past the end of the message");
            // The total runs on across jumps, so a name pieced together through pointers obeys the
            // same 255-byte limit.
            wire += static_cast<size_t>(b) + 1;
            if (wire > kMaxNameWire) return r.FailAt(at, TDnsDecodeKind::Limit, "name exceeds 255 bytes");
            const std::span<const uint8_t> label = r.Bytes(b);
            labels.emplace_back(reinterpret_cast<const char*>(label.data()), label.size());
            continue;
        }
        // Lengths 64 to 191 have 01 or 10 as their top bits, which are neither a plain label nor a
        // pointer.
        if (b < 192)
            return r.FailAt(at, TDnsDecodeKind::Malformed,
                            rtl::Format("reserved label type $%.2x", static_cast<unsigned>(b)));
        if (r.Remaining() == 0) return r.FailAt(at, TDnsDecodeKind::Truncated, "compression pointer is cut in half");
        // The low six bits and the next byte form a 14-bit offset from the start of the message:
        // bytes C0 0C point to offset 12.
        const uint64_t target = static_cast<uint64_t>(b & 0x3f) << 8 | r.U8();
        if (target >= lastJump)
            return r.FailAt(at, TDnsDecodeKind::BadPointer,
                            rtl::Format("compression pointer at %d aims forward to %d", static_cast<int64_t>(at),
                                        static_cast<int64_t>(target)));
        if (++pointers > kMaxPointers) return r.FailAt(at, TDnsDecodeKind::BadPointer, "too many compression pointers");
        // Only the first pointer lies in the name's own bytes; later ones are met elsewhere in the
        // message and must not move the place to resume.
        if (!jumped) {
            resume = r.Offset();
            jumped = true;
        }
        lastJump = target;
        r.Seek(target);
    }
    if (jumped) r.Seek(resume);
    name = JoinDnsName(labels);
}

// The top class bit is the mDNS request for a unicast reply. It is kept apart from QClass so that
// classes compare equal with or without it. Reading goes on after a failed name; Decode tests the
// reader once the question is done.
void ReadQuestion(TReader& r, TWireloDnsQuestion& q) {
    ReadName(r, q.Name);
    q.QType = r.U16BE();
    const uint16_t cls = r.U16BE();
    q.QClass = cls & 0x7fff;
    q.UnicastResponse = (cls & 0x8000) != 0;
}

// TXT and HINFO: character-strings up to the end of the RDATA.
void ReadTexts(TReader& rdata, TWireloDnsRecord& rec) {
    while (rdata.Remaining() > 0) {
        // Noted before the length byte, so that an error points at the start of the string instead
        // of its text.
        const uint64_t at = rdata.Offset();
        const uint8_t n = rdata.U8();
        if (rdata.Remaining() < n)
            return rdata.FailAt(at, TDnsDecodeKind::Malformed, "TXT character-string overruns its RDATA");
        // Tested before the string is added, so 256 strings are accepted and the next one fails. A
        // string of length zero counts too and is stored as an empty text.
        if (rec.Texts.size() >= kMaxTexts)
            return rdata.FailAt(at, TDnsDecodeKind::Limit, "too many TXT character-strings");
        const std::span<const uint8_t> text = rdata.Bytes(n);
        rec.Texts.emplace_back(reinterpret_cast<const char*>(text.data()), text.size());
    }
}

// OPT: options up to the end of the RDATA.
void ReadOptions(TReader& rdata, TWireloDnsRecord& rec) {
    while (rdata.Remaining() > 0) {
        const uint64_t at = rdata.Offset();
        // Code and length take two bytes each; option data may be empty, so four bytes are the
        // least an option can have.
        if (rdata.Remaining() < 4)
            return rdata.Fail(TDnsDecodeKind::Malformed, "EDNS option header overruns its RDATA");
        TWireloDnsOption option;
        option.Code = rdata.U16BE();
        const uint16_t n = rdata.U16BE();
        if (rdata.Remaining() < n)
            return rdata.FailAt(at, TDnsDecodeKind::Malformed, "EDNS option data overruns its RDATA");
        if (rec.Options.size() >= kMaxOptions) return rdata.FailAt(at, TDnsDecodeKind::Limit, "too many EDNS options");
        const std::span<const uint8_t> data = rdata.Bytes(n);
        option.Data.assign(data.begin(), data.end());
        rec.Options.push_back(std::move(option));
    }
}

// The typed fields of a record's RDATA. Names may point anywhere before them, so they are
// read with the message's reader and must end inside the RDATA; the rest reads the RDATA
// block alone.
void ReadRData(TReader& r, TReader& rdata, TWireloDnsRecord& rec) {
    // Converts the bounds of the RDATA block into offsets of the message reader, because
    // compression pointers count from the start of the message and names have to be read there.
    const uint64_t start = rdata.Origin() - r.Origin();
    const uint64_t end = start + rdata.Size();
    switch (rec.RRType) {
        case kDnsTypeA:
            // The exact size is checked first because DottedText reads four bytes without a bound
            // of its own.
            if (rdata.Size() != 4) return r.FailAt(start, TDnsDecodeKind::Malformed, "A record RDATA is not 4 bytes");
            rec.Address = DottedText(rdata.Bytes(4).data());
            return;
        case kDnsTypeAAAA:
            if (rdata.Size() != 16)
                return r.FailAt(start, TDnsDecodeKind::Malformed, "AAAA record RDATA is not 16 bytes");
            rec.Address = DnsIpv6Text(rdata.Bytes(16).data());
            return;
        case kDnsTypeTXT:
        case kDnsTypeHINFO:
            ReadTexts(rdata, rec);
            // A failure in the texts is noted in rdata; Adopt passes it to r, the reader that
            // ReadRecords and Decode test.
            return r.Adopt(rdata);
        case kDnsTypeOPT:
            ReadOptions(rdata, rec);
            return r.Adopt(rdata);
        default:
            // Types without names in their RDATA keep only the raw bytes in RData, so an unknown
            // type does not fail the message.
            if (!DnsRDataHoldsNames(rec.RRType)) return;
            break;
    }
    // Returns to the start of the RDATA to read it again with the message reader, which can follow
    // pointers out of the block.
    r.Seek(start);
    switch (rec.RRType) {
        case kDnsTypeMX:
            rec.Preference = r.U16BE();
            ReadName(r, rec.Target);
            break;
        case kDnsTypeSRV:
            rec.Preference = r.U16BE();
            rec.Weight = r.U16BE();
            rec.Port = r.U16BE();
            ReadName(r, rec.Target);
            break;
        case kDnsTypeSOA:
            ReadName(r, rec.Soa.MName);
            ReadName(r, rec.Soa.RName);
            rec.Soa.Serial = r.U32BE();
            rec.Soa.Refresh = r.U32BE();
            rec.Soa.Retry = r.U32BE();
            rec.Soa.Expire = r.U32BE();
            rec.Soa.Minimum = r.U32BE();
            break;
        default:
            ReadName(r, rec.Target);
            break;
    }
    // The message reader is not bound by RDLENGTH, so an overrun shows only afterwards. With start
    // 50 and RDLENGTH 5, an MX preference and a four-byte name end at 56, past 55, and fail. Had
    // the name been a two-byte pointer, reading would end at 54 and the Seek below would skip the
    // spare byte.
    if (r.Offset() > end)
        return r.FailAt(end, TDnsDecodeKind::Malformed,
                        rtl::Format("%s RDATA overruns its RDLENGTH", DnsTypeName(rec.RRType)));
    r.Seek(end);
}

void ReadRecord(TReader& r, TWireloDnsRecord& rec) {
    ReadName(r, rec.Name);
    rec.RRType = r.U16BE();
    const uint16_t cls = r.U16BE();
    rec.TTL = r.U32BE();
    const uint16_t rdlength = r.U16BE();
    // The OPT class is a payload size, so its top bit must stay in the number; masking would turn
    // 40000 into 7232.
    if (rec.RRType == kDnsTypeOPT) {
        rec.RRClass = cls;
        rec.CacheFlush = false;
    } else {
        rec.RRClass = cls & 0x7fff;
        rec.CacheFlush = (cls & 0x8000) != 0;
    }
    TReader rdata = r.Sub(rdlength);
    // A block longer than the message fails in Sub; stopping here keeps the fields from being read
    // out of an unusable rdata.
    if (r.Failed()) return;
    // Keeps the bytes as received. Compression pointers in them still refer to offsets in this
    // message.
    rec.RData.assign(rdata.Rest().begin(), rdata.Rest().end());
    ReadRData(r, rdata, rec);
}

// A section count must fit in the bytes left, each entry taking at least `smallest`.
bool CheckCount(TReader& r, uint16_t count, uint64_t smallest) {
    if (r.Failed()) return false;
    // Keeps a false count from causing a large allocation in the resize that follows. With 22
    // bytes left and entries of at least 11, a count of 2 passes and 3 fails.
    if (r.Remaining() / smallest < count) {
        r.Fail(TDnsDecodeKind::Truncated, rtl::Format("section claims %d entries the message cannot hold", count));
        return false;
    }
    return true;
}

void ReadRecords(TReader& r, uint16_t count, TWireloDnsRecordArray& records) {
    // The smallest record is 11 bytes: root name 1, type 2, class 2, TTL 4, RDLENGTH 2.
    if (!CheckCount(r, count, 11)) return;
    records.resize(count);
    for (TWireloDnsRecord& rec : records) {
        ReadRecord(r, rec);
        if (r.Failed()) return;
    }
}

}  // namespace

// ---- message ----

void TWireloDnsMessage::Clear() {
    Id = 0;
    Flags = {};
    Opcode = 0;
    RCode = 0;
    Questions.clear();
    Answers.clear();
    Authority.clear();
    Additional.clear();
    ErrorText.clear();
}

void TWireloDnsMessage::AddQuestion(const std::string& name, uint16_t qtype, uint16_t qclass, bool unicastResponse) {
    // The top class bit is dropped because Encode uses that place on the wire for unicastResponse.
    Questions.push_back(TWireloDnsQuestion{name, qtype, static_cast<uint16_t>(qclass & 0x7fff), unicastResponse});
}

void TWireloDnsMessage::SetQuestionUnicastResponse(int index, bool value) {
    if (index < 0 || static_cast<size_t>(index) >= Questions.size())
        throw rtl::ERangeError(rtl::Format("question index %d out of range (%d present)", index,
                                           static_cast<int64_t>(Questions.size())));
    Questions[static_cast<size_t>(index)].UnicastResponse = value;
}

void TWireloDnsMessage::SetEdns(uint16_t udpPayloadSize, bool dnssecOk) {
    // Reuses the first OPT record or appends one, so repeated calls do not pile up records. The
    // whole record is reset, which drops earlier options and RDATA and leaves the empty name, the
    // root, that OPT requires.
    TWireloDnsRecord* opt = nullptr;
    for (TWireloDnsRecord& r : Additional)
        if (r.RRType == kDnsTypeOPT) {
            opt = &r;
            break;
        }
    if (opt == nullptr) opt = &Additional.emplace_back();
    *opt = TWireloDnsRecord{};
    opt->RRType = kDnsTypeOPT;
    opt->RRClass = udpPayloadSize;
    // For OPT the TTL field carries the extended response code, the version and flags; 0x8000 is
    // the DNSSEC OK flag and the other parts stay zero.
    opt->TTL = dnssecOk ? 0x8000 : 0;
}

void TWireloDnsMessage::RemoveEdns() {
    for (size_t i = 0; i < Additional.size(); ++i)
        if (Additional[i].RRType == kDnsTypeOPT) {
            // Erasing shifts the later records down and makes the index stale, hence the return at
            // once; only the first OPT record is removed.
            Additional.erase(Additional.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

uint16_t TWireloDnsMessage::FlagsWord() const {
    // Opcode sits in bits 11 to 14 and RCode in bits 0 to 3; the masks keep larger values from
    // spilling into the flags. A reply with recursion desired and available gives 0x8000 + 0x0100
    // + 0x0080 = 0x8180.
    uint16_t word = static_cast<uint16_t>(((Opcode & 15u) << 11) | (RCode & 15u));
    for (uint8_t f = 0; f < 7; ++f)
        if (Flags.Contains(static_cast<TWireloDnsFlag>(f))) word |= kFlagMasks[f];
    return word;
}

void TWireloDnsMessage::SetFlagsWord(uint16_t word) {
    Flags = {};
    // Entry f of the mask table belongs to the TWireloDnsFlag with value f, so the two orders must
    // stay the same. Word 0x8183 gives the flags of 0x8000, 0x0100 and 0x0080, Opcode 0 and RCode
    // 3. Bit 0x0040 has no mask and is dropped.
    for (uint8_t f = 0; f < 7; ++f)
        if (word & kFlagMasks[f]) Flags.Include(static_cast<TWireloDnsFlag>(f));
    Opcode = static_cast<uint8_t>((word >> 11) & 15u);
    RCode = static_cast<uint8_t>(word & 15u);
}

TDnsBytes TWireloDnsMessage::Encode() const {
    struct Section {
        size_t count;
        const char* word;
    };
    // The order here is the order of the counts in the header, and the writes below must follow it
    // too.
    const Section sections[4] = {{Questions.size(), "questions"},
                                 {Answers.size(), "answers"},
                                 {Authority.size(), "authority records"},
                                 {Additional.size(), "additional records"}};
    // Checked before anything is written, since the cast to 16 bits would turn 65536 entries into
    // a count of 0.
    for (const Section& s : sections)
        if (s.count > kMaxCount)
            throw EWireloException(rtl::Format("%d %s; the header count holds at most %d", static_cast<int64_t>(s.count),
                                               s.word, static_cast<int>(kMaxCount)));
    rtl::TByteWriter w(512);
    w.U16BE(Id);
    w.U16BE(FlagsWord());
    for (const Section& s : sections) w.U16BE(static_cast<uint16_t>(s.count));
    for (const TWireloDnsQuestion& q : Questions) {
        WriteName(w, q.Name);
        w.U16BE(q.QType);
        w.U16BE(static_cast<uint16_t>((q.QClass & 0x7fff) | (q.UnicastResponse ? 0x8000 : 0)));
    }
    WriteRecords(w, Answers);
    WriteRecords(w, Authority);
    WriteRecords(w, Additional);
    return w.Take();
}

TDnsDecodeResult TWireloDnsMessage::Decode(std::span<const uint8_t> bytes) {
    Clear();
    TReader r(bytes, TDnsDecodeKind::Truncated, "message ends mid-field");
    // Only notes the failure. The header reads below still run, and CheckCount then refuses all
    // four sections.
    if (bytes.size() < 12) r.Fail(TDnsDecodeKind::Truncated, "shorter than a DNS header");
    Id = r.U16BE();
    SetFlagsWord(r.U16BE());
    const uint16_t qd = r.U16BE(), an = r.U16BE(), ns = r.U16BE(), ar = r.U16BE();
    // The smallest question is 5 bytes: root name 1, type 2, class 2.
    if (CheckCount(r, qd, 5)) {
        Questions.resize(qd);
        for (TWireloDnsQuestion& q : Questions) {
            ReadQuestion(r, q);
            if (r.Failed()) break;
        }
    }
    ReadRecords(r, an, Answers);
    ReadRecords(r, ns, Authority);
    ReadRecords(r, ar, Additional);

    TDnsDecodeResult result = r.Result<TDnsDecodeResult>();
    if (!result) {
        // Removes what was read before the failure, so callers see either a whole message or none.
        // The text is set after Clear, which would empty it.
        Clear();
        ErrorText = result.Text();
    }
    // Set on success and failure alike, because Clear leaves this field alone.
    ErrorKind = result.Kind();
    return result;
}

// ---- routines ----

std::string EscapeDnsLabel(std::string_view label) {
    std::string out;
    out.reserve(label.size());
    for (char ch : label) {
        // Goes through uint8_t because char may be signed, and bytes from 128 up would then
        // compare as negative.
        const auto b = static_cast<uint8_t>(ch);
        // Control characters, the space and bytes from 127 up become a backslash and three decimal
        // digits: a space gives "\032". UTF-8 text is therefore escaped byte by byte.
        if (b <= 32 || b >= 127) {
            out += '\\';
            out += static_cast<char>('0' + b / 100);
            out += static_cast<char>('0' + b / 10 % 10);
            out += static_cast<char>('0' + b % 10);
        } else if (ch == '.' || ch == '\\') {
            out += '\\';
            out += ch;
        } else {
            out += ch;
        }
    }
    return out;
}

// Escaping each label first keeps its own dots distinct from the separators. No closing dot is
// added, and the root name becomes the empty string.
std::string JoinDnsName(const TWireloDnsTextArray& labels) {
    std::string out;
    for (size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) out += '.';
        out += EscapeDnsLabel(labels[i]);
    }
    return out;
}

TWireloDnsTextArray SplitDnsName(std::string_view name) {
    TWireloDnsTextArray labels;
    std::string label;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '.') {
            // A dot at the very end adds no empty label, so "a.b." equals "a.b". An empty label in
            // the middle, as in "a..b", is kept for WriteName to reject.
            if (!label.empty() || i + 1 != name.size()) labels.push_back(label);
            label.clear();
        } else if (c == '\\') {
            if (i + 1 == name.size()) {
                // A lone backslash at the end has nothing to escape and stands for itself.
                label += '\\';
            } else if (i + 3 < name.size() && name[i + 1] >= '0' && name[i + 1] <= '9' && name[i + 2] >= '0' &&
                       name[i + 2] <= '9' && name[i + 3] >= '0' && name[i + 3] <= '9' &&
                       (name[i + 1] - '0') * 100 + (name[i + 2] - '0') * 10 + (name[i + 3] - '0') <= 255) {
                // Three digits up to 255 give one byte: "\046" is a dot that belongs to the label
                // and does not separate. A larger number such as "\300" falls to the branch below,
                // which yields the plain text "300".
                label += static_cast<char>((name[i + 1] - '0') * 100 + (name[i + 2] - '0') * 10 + (name[i + 3] - '0'));
                i += 3;
            } else {
                label += name[i + 1];
                ++i;
            }
        } else {
            label += c;
        }
    }
    if (!label.empty()) labels.push_back(label);
    return labels;
}

std::string DnsIpv6Text(const uint8_t* bytes) {
    uint16_t g[8];
    for (int i = 0; i < 8; ++i) g[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    if (g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0xffff)
        return "::ffff:" + DottedText(bytes + 12);
    int bestStart = -1, bestLen = 0;
    for (int i = 0; i < 8;) {
        if (g[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && g[j] == 0) ++j;
        // A single zero group is written as "0", and of two equally long runs the first wins
        // because the comparison is strict. 2001:db8:0:0:1:0:0:1 gives "2001:db8::1:0:0:1".
        if (j - i >= 2 && j - i > bestLen) {
            bestStart = i;
            bestLen = j - i;
        }
        i = j;
    }
    std::string out;
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            out += "::";
            // One less than the run length, since the loop's own increment steps over the last
            // zero group.
            i += bestLen - 1;
            continue;
        }
        // No colon is added right after "::", which already ends in one.
        if (!out.empty() && out.back() != ':') out += ':';
        AppendHex16(out, g[i]);
    }
    return out;
}

std::string ReverseLookupName(std::string_view address) {
    if (address.find(':') == std::string_view::npos) {
        uint8_t b[4];
        if (!ParseIpv4(address, b)) return "";
        return std::to_string(b[3]) + "." + std::to_string(b[2]) + "." + std::to_string(b[1]) + "." +
               std::to_string(b[0]) + ".in-addr.arpa";
    }
    uint8_t b[16];
    if (!ParseIpv6(address, b)) return "";
    static const char* digits = "0123456789abcdef";
    std::string out;
    // 16 bytes of four characters each plus the 8 of "ip6.arpa" make exactly 72.
    out.reserve(72);
    for (int i = 15; i >= 0; --i) {
        // Hex digits go out in reverse order, so the low half of a byte precedes the high half: a
        // last byte of 0x1f starts the name with "f.1.".
        out += digits[b[i] & 15];
        out += '.';
        out += digits[b[i] >> 4];
        out += '.';
    }
    return out + "ip6.arpa";
}

std::string DnsTypeName(uint16_t rrtype) {
    switch (rrtype) {
        case kDnsTypeA: return "A";
        case kDnsTypeNS: return "NS";
        case kDnsTypeCNAME: return "CNAME";
        case kDnsTypeSOA: return "SOA";
        case kDnsTypePTR: return "PTR";
        case kDnsTypeHINFO: return "HINFO";
        case kDnsTypeMX: return "MX";
        case kDnsTypeTXT: return "TXT";
        case kDnsTypeAAAA: return "AAAA";
        case kDnsTypeSRV: return "SRV";
        case kDnsTypeOPT: return "OPT";
        case kDnsTypeAXFR: return "AXFR";
        case kDnsTypeANY: return "ANY";
        // Types without a name here are shown by number, for example "TYPE65".
        default: return rtl::Format("TYPE%d", rrtype);
    }
}

// A negative start counts as 0, and one past the end finds nothing. To go on after a match, pass
// its index plus one.
int FindDnsRecord(const TWireloDnsRecordArray& records, uint16_t rrtype, int start) {
    for (size_t i = start < 0 ? 0 : static_cast<size_t>(start); i < records.size(); ++i)
        if (records[i].RRType == rrtype) return static_cast<int>(i);
    return -1;
}

// Compares the id and the questions pairwise in order; it looks at neither the flags nor the
// records, so whether the message is a reply at all must be tested by the caller. UnicastResponse
// is left out of the comparison.
bool DnsReplyMatchesQuery(const TWireloDnsMessage& reply, const TWireloDnsMessage& query) {
    if (reply.Id != query.Id || reply.Questions.size() != query.Questions.size()) return false;
    for (size_t i = 0; i < reply.Questions.size(); ++i) {
        const TWireloDnsQuestion& a = reply.Questions[i];
        const TWireloDnsQuestion& b = query.Questions[i];
        if (!rtl::SameText(a.Name, b.Name) || a.QType != b.QType || a.QClass != b.QClass) return false;
    }
    return true;
}

}  // namespace quenvail::net
