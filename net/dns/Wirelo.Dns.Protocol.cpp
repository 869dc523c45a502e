#include "net/dns/Wirelo.Dns.Protocol.h"

#include <cstring>

#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Format.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::net {

namespace {

constexpr size_t kMaxNameWire = 255;
constexpr int kMaxPointers = 64;
constexpr size_t kMaxTexts = 256;
constexpr size_t kMaxOptions = 64;
constexpr size_t kMaxCount = 65535;
constexpr size_t kMaxRData = 65535;

// Header flag masks, by set position.
constexpr uint16_t kFlagMasks[7] = {0x8000, 0x0400, 0x0200, 0x0100, 0x0080, 0x0020, 0x0010};

// The byte buffer of Encode: starts at 512 bytes and doubles when a write does not fit.
struct TDnsWriter {
    TDnsBytes Buffer = TDnsBytes(512);
    size_t Written = 0;

    void Reserve(size_t more) {
        size_t capacity = Buffer.size();
        while (capacity - Written < more) capacity *= 2;
        if (capacity != Buffer.size()) Buffer.resize(capacity);
    }
    void Byte(uint8_t b) {
        Reserve(1);
        Buffer[Written++] = b;
    }
    void Word(uint16_t w) {
        Byte(static_cast<uint8_t>(w >> 8));
        Byte(static_cast<uint8_t>(w));
    }
    void Long(uint32_t v) {
        Word(static_cast<uint16_t>(v >> 16));
        Word(static_cast<uint16_t>(v));
    }
    void Bytes(const void* p, size_t n) {
        if (n == 0) return;
        Reserve(n);
        std::memcpy(Buffer.data() + Written, p, n);
        Written += n;
    }
    TDnsBytes Finish() {
        Buffer.resize(Written);
        return std::move(Buffer);
    }
};

void WriteName(TDnsWriter& w, const std::string& name) {
    const TWireloDnsTextArray labels = SplitDnsName(name);
    size_t wire = 1;
    for (const std::string& label : labels) {
        if (label.empty() || label.size() >= 64)
            throw EWireloException(rtl::Format("DNS name \"%s\" has an empty or over-long label", name));
        wire += label.size() + 1;
        if (wire > kMaxNameWire)
            throw EWireloException(rtl::Format("DNS name \"%s\" exceeds %d bytes", name, static_cast<int>(kMaxNameWire)));
        w.Byte(static_cast<uint8_t>(label.size()));
        w.Bytes(label.data(), label.size());
    }
    w.Byte(0);
}

void WriteRecords(TDnsWriter& w, const TWireloDnsRecordArray& records) {
    for (const TWireloDnsRecord& r : records) {
        if (r.RData.size() > kMaxRData)
            throw EWireloException(rtl::Format("%s RDATA is %d bytes; RDLENGTH holds at most %d", DnsTypeName(r.RRType),
                                               static_cast<int64_t>(r.RData.size()), static_cast<int>(kMaxRData)));
        WriteName(w, r.Name);
        w.Word(r.RRType);
        if (r.RRType == kDnsTypeOPT)
            w.Word(r.RRClass);
        else
            w.Word(static_cast<uint16_t>(r.RRClass | (r.CacheFlush ? 0x8000 : 0)));
        w.Long(r.TTL);
        w.Word(static_cast<uint16_t>(r.RData.size()));
        w.Bytes(r.RData.data(), r.RData.size());
    }
}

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

bool ParseIpv4(std::string_view text, uint8_t* out) {
    int part = 0;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            if (part >= 4 || !ParseOctet(text.substr(start, i - start), out[part])) return false;
            ++part;
            start = i + 1;
        }
    }
    return part == 4;
}

// The text forms of RFC 4291 section 2.2, without a zone.
bool ParseIpv6(std::string_view text, uint8_t* out) {
    uint16_t head[8] = {}, tail[8] = {};
    int nHead = 0, nTail = 0;
    bool compressed = false;
    size_t i = 0;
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
    if (compressed ? total > 7 : total != 8) return false;
    uint16_t all[8] = {};
    for (int k = 0; k < nHead; ++k) all[k] = head[k];
    for (int k = 0; k < nTail; ++k) all[8 - nTail + k] = tail[k];
    for (int k = 0; k < 8; ++k) {
        out[2 * k] = static_cast<uint8_t>(all[k] >> 8);
        out[2 * k + 1] = static_cast<uint8_t>(all[k]);
    }
    return true;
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
    Questions.push_back(TWireloDnsQuestion{name, qtype, static_cast<uint16_t>(qclass & 0x7fff), unicastResponse});
}

void TWireloDnsMessage::SetQuestionUnicastResponse(int index, bool value) {
    if (index < 0 || static_cast<size_t>(index) >= Questions.size())
        throw rtl::ERangeError(rtl::Format("question index %d out of range (%d present)", index,
                                           static_cast<int64_t>(Questions.size())));
    Questions[static_cast<size_t>(index)].UnicastResponse = value;
}

void TWireloDnsMessage::SetEdns(uint16_t udpPayloadSize, bool dnssecOk) {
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
    opt->TTL = dnssecOk ? 0x8000 : 0;
}

void TWireloDnsMessage::RemoveEdns() {
    for (size_t i = 0; i < Additional.size(); ++i)
        if (Additional[i].RRType == kDnsTypeOPT) {
            Additional.erase(Additional.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

uint16_t TWireloDnsMessage::FlagsWord() const {
    uint16_t word = static_cast<uint16_t>(((Opcode & 15u) << 11) | (RCode & 15u));
    for (uint8_t f = 0; f < 7; ++f)
        if (Flags.Contains(static_cast<TWireloDnsFlag>(f))) word |= kFlagMasks[f];
    return word;
}

void TWireloDnsMessage::SetFlagsWord(uint16_t word) {
    Flags = {};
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
    const Section sections[4] = {{Questions.size(), "questions"},
                                 {Answers.size(), "answers"},
                                 {Authority.size(), "authority records"},
                                 {Additional.size(), "additional records"}};
    for (const Section& s : sections)
        if (s.count > kMaxCount)
            throw EWireloException(rtl::Format("%d %s; the header count holds at most %d", static_cast<int64_t>(s.count),
                                               s.word, static_cast<int>(kMaxCount)));
    TDnsWriter w;
    w.Word(Id);
    w.Word(FlagsWord());
    for (const Section& s : sections) w.Word(static_cast<uint16_t>(s.count));
    for (const TWireloDnsQuestion& q : Questions) {
        WriteName(w, q.Name);
        w.Word(q.QType);
        w.Word(static_cast<uint16_t>((q.QClass & 0x7fff) | (q.UnicastResponse ? 0x8000 : 0)));
    }
    WriteRecords(w, Answers);
    WriteRecords(w, Authority);
    WriteRecords(w, Additional);
    return w.Finish();
}

bool TWireloDnsMessage::Fail(uint8_t kind, const std::string& text) {
    ErrorKind = kind;
    if (ErrorText.empty()) ErrorText = text;
    return false;
}

bool TWireloDnsMessage::Need(size_t count) {
    if (pos_ > size_ || size_ - pos_ < count) return Fail(kDnsDecodeTruncated, "message ends mid-field");
    return true;
}

bool TWireloDnsMessage::Read16(uint16_t& value) {
    if (!Need(2)) return false;
    value = static_cast<uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
    pos_ += 2;
    return true;
}

bool TWireloDnsMessage::Read32(uint32_t& value) {
    if (!Need(4)) return false;
    value = static_cast<uint32_t>(data_[pos_]) << 24 | static_cast<uint32_t>(data_[pos_ + 1]) << 16 |
            static_cast<uint32_t>(data_[pos_ + 2]) << 8 | data_[pos_ + 3];
    pos_ += 4;
    return true;
}

bool TWireloDnsMessage::ReadName(std::string& name) {
    TWireloDnsTextArray labels;
    size_t wire = 1;
    size_t lastJump = pos_;
    int pointers = 0;
    bool jumped = false;
    size_t at = pos_;
    while (true) {
        if (at >= size_) return Fail(kDnsDecodeTruncated, "name runs past the end of the message");
        const uint8_t b = data_[at];
        if (b == 0) {
            if (!jumped) pos_ = at + 1;
            break;
        }
        if (b < 64) {
            if (size_ - at - 1 < b) return Fail(kDnsDecodeTruncated, "label runs past the end of the message");
            wire += static_cast<size_t>(b) + 1;
            if (wire > kMaxNameWire) return Fail(kDnsDecodeLimit, "name exceeds 255 bytes");
            labels.emplace_back(reinterpret_cast<const char*>(data_ + at + 1), b);
            at += static_cast<size_t>(b) + 1;
            continue;
        }
        if (b < 192) return Fail(kDnsDecodeMalformed, rtl::Format("reserved label type $%.2x", static_cast<unsigned>(b)));
        if (at + 1 >= size_) return Fail(kDnsDecodeTruncated, "compression pointer is cut in half");
        const size_t target = static_cast<size_t>(b & 0x3f) << 8 | data_[at + 1];
        if (target >= lastJump)
            return Fail(kDnsDecodeBadPointer, rtl::Format("compression pointer at %d aims forward to %d",
                                                          static_cast<int64_t>(at), static_cast<int64_t>(target)));
        if (++pointers > kMaxPointers) return Fail(kDnsDecodeBadPointer, "too many compression pointers");
        if (!jumped) {
            pos_ = at + 2;
            jumped = true;
        }
        lastJump = target;
        at = target;
    }
    name = JoinDnsName(labels);
    return true;
}

bool TWireloDnsMessage::ReadQuestion(TWireloDnsQuestion& q) {
    uint16_t cls = 0;
    if (!ReadName(q.Name) || !Read16(q.QType) || !Read16(cls)) return false;
    q.QClass = cls & 0x7fff;
    q.UnicastResponse = (cls & 0x8000) != 0;
    return true;
}

bool TWireloDnsMessage::ReadRecord(TWireloDnsRecord& r) {
    uint16_t cls = 0, rdlength = 0;
    if (!ReadName(r.Name) || !Read16(r.RRType) || !Read16(cls) || !Read32(r.TTL) || !Read16(rdlength)) return false;
    if (r.RRType == kDnsTypeOPT) {
        r.RRClass = cls;
        r.CacheFlush = false;
    } else {
        r.RRClass = cls & 0x7fff;
        r.CacheFlush = (cls & 0x8000) != 0;
    }
    if (!Need(rdlength)) return false;
    const size_t start = pos_;
    const size_t end = start + rdlength;
    r.RData.assign(data_ + start, data_ + end);
    if (!ReadRData(r, end)) return false;
    if (pos_ > end) return Fail(kDnsDecodeMalformed, rtl::Format("%s RDATA overruns its RDLENGTH", DnsTypeName(r.RRType)));
    pos_ = end;
    return true;
}

bool TWireloDnsMessage::ReadRData(TWireloDnsRecord& r, size_t end) {
    const size_t length = end - pos_;
    switch (r.RRType) {
        case kDnsTypeA:
            if (length != 4) return Fail(kDnsDecodeMalformed, "A record RDATA is not 4 bytes");
            r.Address = DottedText(data_ + pos_);
            pos_ += 4;
            return true;
        case kDnsTypeAAAA:
            if (length != 16) return Fail(kDnsDecodeMalformed, "AAAA record RDATA is not 16 bytes");
            r.Address = DnsIpv6Text(data_ + pos_);
            pos_ += 16;
            return true;
        case kDnsTypeNS:
        case kDnsTypeCNAME:
        case kDnsTypePTR:
            return ReadName(r.Target);
        case kDnsTypeMX:
            return Read16(r.Preference) && ReadName(r.Target);
        case kDnsTypeSRV:
            return Read16(r.Preference) && Read16(r.Weight) && Read16(r.Port) && ReadName(r.Target);
        case kDnsTypeSOA:
            return ReadName(r.Soa.MName) && ReadName(r.Soa.RName) && Read32(r.Soa.Serial) && Read32(r.Soa.Refresh) &&
                   Read32(r.Soa.Retry) && Read32(r.Soa.Expire) && Read32(r.Soa.Minimum);
        case kDnsTypeTXT:
        case kDnsTypeHINFO:
            while (pos_ < end) {
                const size_t n = data_[pos_];
                if (end - pos_ - 1 < n) return Fail(kDnsDecodeMalformed, "TXT character-string overruns its RDATA");
                if (r.Texts.size() >= kMaxTexts) return Fail(kDnsDecodeLimit, "too many TXT character-strings");
                r.Texts.emplace_back(reinterpret_cast<const char*>(data_ + pos_ + 1), n);
                pos_ += n + 1;
            }
            return true;
        case kDnsTypeOPT:
            while (pos_ < end) {
                if (end - pos_ < 4) return Fail(kDnsDecodeMalformed, "EDNS option header overruns its RDATA");
                TWireloDnsOption option;
                uint16_t n = 0;
                Read16(option.Code);
                Read16(n);
                if (end - pos_ < n) return Fail(kDnsDecodeMalformed, "EDNS option data overruns its RDATA");
                if (r.Options.size() >= kMaxOptions) return Fail(kDnsDecodeLimit, "too many EDNS options");
                option.Data.assign(data_ + pos_, data_ + pos_ + n);
                r.Options.push_back(std::move(option));
                pos_ += n;
            }
            return true;
        default:
            return true;
    }
}

bool TWireloDnsMessage::CheckCount(uint16_t count, size_t smallest) {
    if ((size_ - pos_) / smallest < count)
        return Fail(kDnsDecodeTruncated, rtl::Format("section claims %d entries the message cannot hold", count));
    return true;
}

bool TWireloDnsMessage::ReadRecords(uint16_t count, TWireloDnsRecordArray& records) {
    if (!CheckCount(count, 11)) return false;
    records.resize(count);
    for (TWireloDnsRecord& r : records)
        if (!ReadRecord(r)) return false;
    return true;
}

uint8_t TWireloDnsMessage::Decode(const uint8_t* data, size_t length) {
    Clear();
    data_ = data;
    size_ = data == nullptr ? 0 : length;
    pos_ = 0;
    ErrorKind = kDnsDecodeOk;

    bool ok = false;
    uint16_t flags = 0, qd = 0, an = 0, ns = 0, ar = 0;
    if (size_ < 12) {
        Fail(kDnsDecodeTruncated, "shorter than a DNS header");
    } else {
        Read16(Id);
        Read16(flags);
        SetFlagsWord(flags);
        Read16(qd);
        Read16(an);
        Read16(ns);
        Read16(ar);
        ok = CheckCount(qd, 5);
        if (ok) {
            Questions.resize(qd);
            for (TWireloDnsQuestion& q : Questions)
                if (!(ok = ReadQuestion(q))) break;
        }
        ok = ok && ReadRecords(an, Answers) && ReadRecords(ns, Authority) && ReadRecords(ar, Additional);
    }

    data_ = nullptr;
    size_ = 0;
    pos_ = 0;
    if (!ok) {
        const std::string text = ErrorText;
        Clear();
        ErrorText = text;
    }
    return ErrorKind;
}

// ---- routines ----

std::string EscapeDnsLabel(std::string_view label) {
    std::string out;
    out.reserve(label.size());
    for (char ch : label) {
        const auto b = static_cast<uint8_t>(ch);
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
            if (!label.empty() || i + 1 != name.size()) labels.push_back(label);
            label.clear();
        } else if (c == '\\') {
            if (i + 1 == name.size()) {
                label += '\\';
            } else if (i + 3 < name.size() && name[i + 1] >= '0' && name[i + 1] <= '9' && name[i + 2] >= '0' &&
                       name[i + 2] <= '9' && name[i + 3] >= '0' && name[i + 3] <= '9' &&
                       (name[i + 1] - '0') * 100 + (name[i + 2] - '0') * 10 + (name[i + 3] - '0') <= 255) {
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
            i += bestLen - 1;
            continue;
        }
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
    out.reserve(72);
    for (int i = 15; i >= 0; --i) {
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
        default: return rtl::Format("TYPE%d", rrtype);
    }
}

int FindDnsRecord(const TWireloDnsRecordArray& records, uint16_t rrtype, int start) {
    for (size_t i = start < 0 ? 0 : static_cast<size_t>(start); i < records.size(); ++i)
        if (records[i].RRType == rrtype) return static_cast<int>(i);
    return -1;
}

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
