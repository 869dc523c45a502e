// Differential test against dnspython: our decoder reads a few thousand random messages
// that dnspython built (with its name compression) to the same content, and dnspython
// reads the messages our encoder built to the content we decode from them. One python
// process per direction; messages pass through a file, descriptions through stdout.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "net/dns/Wirelo.Dns.Protocol.h"
#include "net/dns/tests/DnsTestPeer.h"
#include "tests/netns/NetnsLab.h"
#include "tests/netns/Process.h"

using namespace quenvail::net;
using namespace quenvail::net::testing;
using namespace quenvail::testsupport;

namespace {

// "gen N SEED FILE": N random messages into FILE, their descriptions on stdout.
// "parse FILE": descriptions of the messages in FILE ("X ..." when one does not parse).
// A description: H line, Q lines, R lines, then "E"; names as hex labels joined by ".".
const char* const kOracle = R"PY(
import io, random, struct, sys
import dns.edns, dns.ipv6, dns.name, dns.rdata, dns.rdataclass, dns.rdatatype, dns.wire
from dns.rdtypes.ANY import CNAME, HINFO, MX, NS, OPT, PTR, SOA, TXT
from dns.rdtypes.IN import A, AAAA, SRV

IN = dns.rdataclass.IN
T = dns.rdatatype

def v6text(b):
    g = [b[2 * i] << 8 | b[2 * i + 1] for i in range(8)]
    if g[:5] == [0] * 5 and g[5] == 0xffff:
        return '::ffff:%d.%d.%d.%d' % tuple(b[12:])
    best, blen, i = -1, 0, 0
    while i < 8:
        if g[i]:
            i += 1
            continue
        j = i
        while j < 8 and g[j] == 0:
            j += 1
        if j - i >= 2 and j - i > blen:
            best, blen = i, j - i
        i = j
    if best < 0:
        return ':'.join('%x' % x for x in g)
    return ':'.join('%x' % x for x in g[:best]) + '::' + ':'.join('%x' % x for x in g[best + blen:])

def namehex(n):
    labels = [l for l in n.labels if l != b'']
    return '.'.join(l.hex() for l in labels) if labels else '-'

def strings(items):
    return ','.join(s.hex() if s else '~' for s in items) if items else '-'

def typed(t, rd, raw):
    if t == T.A: return rd.address
    if t == T.AAAA: return v6text(dns.ipv6.inet_aton(rd.address))
    if t in (T.NS, T.CNAME, T.PTR): return namehex(rd.target)
    if t == T.MX: return '%d %s' % (rd.preference, namehex(rd.exchange))
    if t == T.SRV: return '%d %d %d %s' % (rd.priority, rd.weight, rd.port, namehex(rd.target))
    if t == T.SOA:
        return '%s %s %d %d %d %d %d' % (namehex(rd.mname), namehex(rd.rname), rd.serial, rd.refresh, rd.retry,
                                         rd.expire, rd.minimum)
    if t == T.TXT: return strings(list(rd.strings))
    if t == T.HINFO: return strings([rd.cpu, rd.os])
    if t == T.OPT:
        return ' '.join('%d:%s' % (int(o.otype), o.to_wire().hex() or '~') for o in rd.options) or '-'
    return raw.hex() or '-'

def dump(wire):
    p = dns.wire.Parser(wire)
    mid, flags, qd, an, ns, ar = p.get_struct('!HHHHHH')
    out = ['H %d %d %d %d %d %d' % (mid, flags & 0xffbf, qd, an, ns, ar)]
    for _ in range(qd):
        name = p.get_name()
        t, c = p.get_struct('!HH')
        out.append('Q %s %d %d %d' % (namehex(name), t, c & 0x7fff, c >> 15))
    for sec, count in (('an', an), ('ns', ns), ('ar', ar)):
        for _ in range(count):
            name = p.get_name()
            t, c, ttl, rdlen = p.get_struct('!HHIH')
            cls, flush = (c, 0) if t == T.OPT else (c & 0x7fff, c >> 15)
            raw = wire[p.current:p.current + rdlen]
            with p.restrict_to(rdlen):
                rd = dns.rdata.from_wire_parser(cls, t, p)
            out.append('R %s %s %d %d %d %d %s %s' % (sec, namehex(name), t, cls, flush, ttl, raw.hex() or '-',
                                                   typed(t, rd, raw)))
    return out

POOL = b'abcXYZ019-_.\\ "()@;$\x00\x7f\x80\xff'

def label(rng):
    n = 63 if rng.random() < 0.03 else rng.randint(1, 12)
    return bytes(rng.choice(POOL) if rng.random() < 0.3 else rng.randint(0, 255) for _ in range(n))

def name(rng, names):
    if names and rng.random() < 0.5:
        base = rng.choice(names)
        if rng.random() < 0.5:
            return base
        labels = [label(rng)] + list(base.labels)
    else:
        labels = [label(rng) for _ in range(rng.randint(0, 4))] + [b'']
    while sum(len(l) + 1 for l in labels) > 255:
        labels = labels[1:]
    n = dns.name.Name(labels)
    names.append(n)
    return n

def rdata(rng, t, names):
    if t == T.A: return A.A(IN, t, '.'.join(str(rng.randint(0, 255)) for _ in range(4)))
    if t == T.AAAA:
        kind = rng.randint(0, 3)
        b = bytearray(rng.randbytes(16))
        if kind == 1: b[:10], b[10:12] = bytes(10), b'\xff\xff'
        if kind == 2:
            s = rng.randint(0, 7); e = rng.randint(s, 8)
            for k in range(2 * s, 2 * e): b[k] = 0
        if kind == 3:
            for k in range(16):
                if rng.random() < 0.6: b[k] = 0
        return AAAA.AAAA(IN, t, dns.ipv6.inet_ntoa(bytes(b)))
    if t == T.NS: return NS.NS(IN, t, name(rng, names))
    if t == T.CNAME: return CNAME.CNAME(IN, t, name(rng, names))
    if t == T.PTR: return PTR.PTR(IN, t, name(rng, names))
    if t == T.MX: return MX.MX(IN, t, rng.randint(0, 65535), name(rng, names))
    if t == T.SRV: return SRV.SRV(IN, t, rng.randint(0, 65535), rng.randint(0, 65535), rng.randint(0, 65535), name(rng, names))
    if t == T.SOA:
        return SOA.SOA(IN, t, name(rng, names), name(rng, names), *[rng.randint(0, 2**32 - 1) for _ in range(5)])
    if t == T.TXT: return TXT.TXT(IN, t, [rng.randbytes(rng.randint(0, 30)) for _ in range(rng.randint(1, 5))])
    if t == T.HINFO: return HINFO.HINFO(IN, t, rng.randbytes(rng.randint(0, 10)), rng.randbytes(rng.randint(0, 10)))
    return dns.rdata.GenericRdata(IN, t, rng.randbytes(rng.randint(0, 20)))

TYPES = [T.A, T.AAAA, T.NS, T.CNAME, T.PTR, T.MX, T.SRV, T.SOA, T.TXT, T.HINFO, 65281, 65280]

def message(rng):
    names = []
    out = io.BytesIO()
    compress = {}
    qs = [(name(rng, names), rng.choice(TYPES), rng.choice([1, 0x8001, 255])) for _ in range(rng.randint(0, 2))]
    secs = [[], [], []]
    for s in range(3):
        for _ in range(rng.randint(0, 4)):
            t = rng.choice(TYPES)
            secs[s].append((name(rng, names), t, rng.choice([1, 0x8001]), rng.randint(0, 2**32 - 1), rdata(rng, t, names)))
    if rng.random() < 0.4:
        opts = [dns.edns.GenericOption(65001 + rng.randint(0, 5), rng.randbytes(rng.randint(0, 8))) for _ in range(rng.randint(0, 3))]
        secs[2].append((dns.name.root, T.OPT, rng.choice([512, 1232, 4096]), rng.randint(0, 2**32 - 1), OPT.OPT(1232, T.OPT, opts)))
    out.write(struct.pack('!HHHHHH', rng.randint(0, 65535), rng.randint(0, 65535), len(qs), *[len(s) for s in secs]))
    for n, t, c in qs:
        n.to_wire(out, compress)
        out.write(struct.pack('!HH', t, c))
    for s in secs:
        for n, t, c, ttl, rd in s:
            n.to_wire(out, compress)
            out.write(struct.pack('!HHIH', t, c, ttl, 0))
            start = out.tell()
            rd.to_wire(out, compress if rng.random() < 0.8 else None)
            end = out.tell()
            out.seek(start - 2)
            out.write(struct.pack('!H', end - start))
            out.seek(end)
    return out.getvalue()

def main():
    if sys.argv[1] == 'gen':
        rng = random.Random(int(sys.argv[3]))
        with open(sys.argv[4], 'wb') as f:
            for _ in range(int(sys.argv[2])):
                wire = message(rng)
                f.write(struct.pack('!I', len(wire)) + wire)
                print('\n'.join(dump(wire)))
                print('E')
    else:
        data = open(sys.argv[2], 'rb').read()
        pos = 0
        while pos < len(data):
            (n,) = struct.unpack('!I', data[pos:pos + 4])
            wire = data[pos + 4:pos + 4 + n]
            pos += 4 + n
            try:
                print('\n'.join(dump(wire)))
            except Exception as e:
                print('X %s: %s' % (type(e).__name__, str(e).replace('\n', ' ')))
            print('E')

main()
)PY";

// Two lower-case hex digits per byte, high half first, the form Python's bytes.hex() prints, so
// both sides can be compared as text. The bytes 0x0a 0xff give "0aff".
std::string Hex(std::string_view bytes) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (char c : bytes) {
        // The cast to uint8_t comes before the shift because char may be signed: 0x80 would
        // otherwise become a negative index into the digit table.
        s += d[static_cast<uint8_t>(c) >> 4];
        s += d[static_cast<uint8_t>(c) & 15];
    }
    return s;
}

// For RDATA and option data, which are held as uint8_t. The view only borrows the bytes for the
// length of the call.
std::string Hex(const TDnsBytes& b) { return Hex(std::string_view(reinterpret_cast<const char*>(b.data()), b.size())); }

std::string NameHex(const std::string& name) {
    const TWireloDnsTextArray labels = SplitDnsName(name);
    if (labels.empty()) return "-";
    std::string s;
    for (size_t i = 0; i < labels.size(); ++i) {
        if (i) s += '.';
        s += Hex(labels[i]);
    }
    return s;
}

// An empty list prints "-" and an empty string inside a list prints "~", so a TXT record without
// strings stays distinct from one with a single empty string. The texts "hi" and "" give "6869,~".
std::string Strings(const TWireloDnsTextArray& texts) {
    if (texts.empty()) return "-";
    std::string s;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) s += ',';
        s += texts[i].empty() ? std::string("~") : Hex(texts[i]);
    }
    return s;
}

// The last column of an R line, the fields the decoder took out of the RDATA. The order of fields
// and the separators have to follow typed() in the script exactly, because the tests compare whole
// descriptions; a type added on one side must be added on the other.
std::string Typed(const TWireloDnsRecord& r) {
    switch (r.RRType) {
        case kDnsTypeA:
        case kDnsTypeAAAA: return r.Address;
        case kDnsTypeNS:
        case kDnsTypeCNAME:
        case kDnsTypePTR: return NameHex(r.Target);
        case kDnsTypeMX: return std::to_string(r.Preference) + " " + NameHex(r.Target);
        case kDnsTypeSRV:
            return std::to_string(r.Preference) + " " + std::to_string(r.Weight) + " " + std::to_string(r.Port) + " " +
                   NameHex(r.Target);
        case kDnsTypeSOA:
            return NameHex(r.Soa.MName) + " " + NameHex(r.Soa.RName) + " " + std::to_string(r.Soa.Serial) + " " +
                   std::to_string(r.Soa.Refresh) + " " + std::to_string(r.Soa.Retry) + " " +
                   std::to_string(r.Soa.Expire) + " " + std::to_string(r.Soa.Minimum);
        case kDnsTypeTXT:
        case kDnsTypeHINFO: return Strings(r.Texts);
        // Options print as code:hex with a space between them, "65001:0102" for two data bytes.
        // "~" marks an option without data and "-" a record without options.
        case kDnsTypeOPT: {
            if (r.Options.empty()) return "-";
            std::string s;
            for (size_t i = 0; i < r.Options.size(); ++i) {
                if (i) s += ' ';
                s += std::to_string(r.Options[i].Code);
                s += ':';
                s += r.Options[i].Data.empty() ? std::string("~") : Hex(r.Options[i].Data);
            }
            return s;
        }
        // A type without a typed form repeats its raw RDATA, so the same hex stands twice at the
        // end of the R line. typed() in the script falls back the same way.
        default: return r.RData.empty() ? "-" : Hex(r.RData);
    }
}

// The counterpart of dump() in the script, and it must stay equal to it character for character.
// dump() masks the flags with 0xffbf, which leaves out the bit 0x0040 that FlagsWord() does not
// give back either.
std::string Describe(const TWireloDnsMessage& m) {
    std::ostringstream s;
    s << "H " << m.Id << ' ' << m.FlagsWord() << ' ' << m.Questions.size() << ' ' << m.Answers.size() << ' '
      << m.Authority.size() << ' ' << m.Additional.size() << '\n';
    // The class and the unicast-response bit are printed apart. dump() gets the two by splitting
    // the 16-bit class: 0x8001 becomes class 1 and bit 1.
    for (const TWireloDnsQuestion& q : m.Questions)
        s << "Q " << NameHex(q.Name) << ' ' << q.QType << ' ' << q.QClass << ' ' << (q.UnicastResponse ? 1 : 0) << '\n';
    // The order is that of the sections in a message, which is the order in which dump() walks the
    // wire. The words only tell the sections apart in the output.
    const std::pair<const char*, const TWireloDnsRecordArray*> sections[] = {
        {"an", &m.Answers}, {"ns", &m.Authority}, {"ar", &m.Additional}};
    // Raw RDATA is printed beside the typed fields. The script takes it as a plain slice of the
    // message, so the two sides agree only if the decoder keeps RData as it stood on the wire,
    // compression pointers included.
    for (const auto& [word, records] : sections)
        for (const TWireloDnsRecord& r : *records)
            s << "R " << word << ' ' << NameHex(r.Name) << ' ' << r.RRType << ' ' << r.RRClass << ' '
              << (r.CacheFlush ? 1 : 0) << ' ' << r.TTL << ' ' << (r.RData.empty() ? "-" : Hex(r.RData)) << ' '
              << Typed(r) << '\n';
    // The closing line stays part of the description, because Descriptions() keeps it in its
    // blocks as well.
    s << "E\n";
    return s.str();
}

// The oracle's output, one description per message.
std::vector<std::string> Descriptions(const std::string& out) {
    // Lines are gathered until an "E" line closes the block. Text after the last "E" is dropped,
    // so output that breaks off in the middle of a message yields fewer blocks, which the size
    // checks in the tests notice.
    std::vector<std::string> result;
    std::istringstream in(out);
    std::string line, block;
    while (std::getline(in, line)) {
        // getline strips the line end, and Describe() writes one after each line, so it is put
        // back here.
        block += line + '\n';
        // The other lines begin with a letter and a space ("H ", "Q ", "R ", "X "), so a line that
        // is just "E" can only be the end mark. A message dnspython cannot parse also ends with
        // "E", which keeps block i belonging to message i.
        if (line == "E") {
            result.push_back(block);
            block.clear();
        }
    }
    return result;
}

// Owns a temporary directory with the script and the message file. The process id in its name
// keeps test processes that run side by side apart. Two objects alive in one process would share
// the directory, and the first one destroyed would delete it for both, so each test makes a single
// one.
class Oracle {
public:
    Oracle() : dir_(std::filesystem::temp_directory_path() / ("qv-dnsdiff-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(dir_);
        // The stream is a temporary that dies at the end of the statement, so the script is
        // flushed and closed before a Python process is started on it.
        std::ofstream(Script()) << kOracle;
    }
    // Runs also when a failed ASSERT leaves the test early, so neither the script nor the messages
    // stay behind.
    ~Oracle() { std::filesystem::remove_all(dir_); }
    // Tries the import itself, because an interpreter without dnspython is of no use here. It is
    // static so that a test can ask before it creates the directory.
    static bool Available() {
        return RunProcess({kPython3, "-c", "import dns.wire, dns.rdata"}, std::chrono::seconds(20)).Ok();
    }
    std::string Script() const { return (dir_ / "oracle.py").string(); }
    std::string File() const { return (dir_ / "msgs.bin").string(); }

private:
    std::filesystem::path dir_;
};

// Each message is preceded by its length as four bytes, high byte first, which the script unpacks
// with '!I': a message of 300 bytes starts with 00 00 01 2c. There is no count and no end mark;
// the reader stops at the end of the file. The stream closes on return, before the script is run.
void WriteMessages(const std::string& path, const std::vector<TDnsBytes>& messages) {
    std::ofstream f(path, std::ios::binary);
    for (const TDnsBytes& m : messages) {
        const uint32_t n = static_cast<uint32_t>(m.size());
        // Each cast to char keeps the low eight bits of the shifted value, so no masking is
        // needed.
        const char len[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                             static_cast<char>(n)};
        f.write(len, 4);
        f.write(reinterpret_cast<const char*>(m.data()), static_cast<std::streamsize>(m.size()));
    }
}

// Reads what the script's "gen" wrote, in the same layout as WriteMessages(). The order in the
// file is the order of the descriptions on stdout, so an index fits both lists.
std::vector<TDnsBytes> ReadMessages(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<TDnsBytes> result;
    unsigned char len[4];
    // At the end of the file fewer than four bytes can be read, the stream goes into its failed
    // state and the loop ends.
    while (f.read(reinterpret_cast<char*>(len), 4)) {
        // The first byte is widened before the shift: as an int, a value of 128 or more shifted by
        // 24 would not fit.
        TDnsBytes m(static_cast<size_t>(len[0]) << 24 | len[1] << 16 | len[2] << 8 | len[3]);
        f.read(reinterpret_cast<char*>(m.data()), static_cast<std::streamsize>(m.size()));
        result.push_back(std::move(m));
    }
    return result;
}

// Random messages of our own, RDATA built by hand for every type the decoder knows.
class Generator {
public:
    // A fixed seed makes a failing message come back under the same index when the same build is
    // run again.
    explicit Generator(uint64_t seed) : rng_(seed) {}

    // One message: up to two questions, up to four records in each section and, in four of ten
    // messages, an OPT record. The names are forgotten first, so repeats stay within one message.
    TDnsBytes Message() {
        names_.clear();
        TWireloDnsMessage m;
        m.Id = static_cast<uint16_t>(rng_());
        m.SetFlagsWord(static_cast<uint16_t>(rng_()));
        const uint16_t qclasses[] = {1, 0x8001, 255};
        // The bound is drawn once, as the start value, and counted down. Drawing it in the loop
        // condition would make a new draw on each round.
        for (int i = Below(3); i > 0; --i) {
            const uint16_t c = qclasses[Below(3)];
            // The mask turns the top bit of the class into the unicast-response argument, and
            // AddQuestion() itself keeps only the lower bits as the class. So 0x8001 becomes class
            // 1 with the flag set, and 255 stays 255 without it.
            m.AddQuestion(Name(), Type(), c, c & 0x8000);
        }
        for (TWireloDnsRecordArray* section : {&m.Answers, &m.Authority, &m.Additional})
            for (int i = Below(5); i > 0; --i) section->push_back(Record());
        if (Below(10) < 4) {
            // This has to come before the lookup below, which relies on an OPT record being there.
            // Type() never draws OPT, so the message holds no other.
            m.SetEdns(static_cast<uint16_t>(512 + Below(4000)), Below(2) == 1);
            // The reference stays valid because nothing is added to Additional after this point;
            // only the RDATA of the record grows.
            TWireloDnsRecord& opt = m.Additional[static_cast<size_t>(FindDnsRecord(m.Additional, kDnsTypeOPT, 0))];
            for (int i = Below(4); i > 0; --i) {
                const uint16_t code = static_cast<uint16_t>(65001 + Below(5));
                const TDnsBytes data = Bytes(Below(9));
                // An option is its code and its data length, two bytes each with the high byte
                // first, and then the data. Code 65001 with three bytes of data starts fd e9 00
                // 03.
                Append(opt.RData, {code >> 8, code & 255, static_cast<int>(data.size() >> 8), static_cast<int>(data.size() & 255)});
                opt.RData.insert(opt.RData.end(), data.begin(), data.end());
            }
        }
        return m.Encode();
    }

private:
    // A number from 0 to n - 1. n must be above zero, since it is the divisor; Name() therefore
    // checks that names_ is not empty before it draws an index from it.
    int Below(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
    TDnsBytes Bytes(int n) {
        TDnsBytes b(static_cast<size_t>(n));
        for (uint8_t& x : b) x = static_cast<uint8_t>(rng_());
        return b;
    }
    static void Append(TDnsBytes& b, std::initializer_list<int> v) {
        for (int x : v) b.push_back(static_cast<uint8_t>(x));
    }
    // The number given to Below() has to equal the number of entries: a larger one would read past
    // the array, a smaller one would never pick the last types. 65280 has no typed form, so it
    // takes the raw RDATA path.
    uint16_t Type() {
        const uint16_t types[] = {kDnsTypeA, kDnsTypeAAAA, kDnsTypeNS, kDnsTypeCNAME, kDnsTypePTR, kDnsTypeMX,
                                  kDnsTypeSRV, kDnsTypeSOA, kDnsTypeTXT, kDnsTypeHINFO, 65280};
        return types[Below(11)];
    }
    // A label of 1 to 12 bytes, or of 63, the longest the wire allows, about once in thirty. It is
    // never empty, because the encoder refuses an empty label inside a name.
    std::string Label() {
        // Characters with a meaning in name texts, such as the dot, the backslash and the quote,
        // and bytes at the edges of the printable range. The zero byte comes in through a counted
        // constructor, since a string made from a plain literal stops at the first zero.
        static const std::string pool = std::string("abcXYZ019-_.\\ \"()@;$\x7f\x80\xff", 24) + std::string(1, '\0');
        const int n = Below(30) == 0 ? 63 : 1 + Below(12);
        std::string l;
        // About one byte in three comes from the pool and the rest are any value, so characters
        // that need an escape turn up far more often than chance would bring them.
        for (int i = 0; i < n; ++i)
            l += Below(3) == 0 ? pool[static_cast<size_t>(Below(static_cast<int>(pool.size())))] : static_cast<char>(rng_());
        return l;
    }
    // Once there are earlier names, about half the new ones build on one of them, and half of
    // those get a label in front. The names of a message therefore repeat and share endings.
    std::string Name() {
        TWireloDnsTextArray labels;
        if (!names_.empty() && Below(2) == 0) {
            labels = SplitDnsName(names_[static_cast<size_t>(Below(static_cast<int>(names_.size())))]);
            if (Below(2) == 0) labels.insert(labels.begin(), Label());
        } else {
            for (int i = Below(5); i > 0; --i) labels.push_back(Label());
        }
        // The wire length is a length byte plus the bytes of each label, and one byte for the root
        // at the end. Four labels of 63 make 1 + 4 * 64 = 257, two too many; dropping the first
        // leaves 193. Labels go from the front so that the shared ending survives.
        size_t wire = 1;
        for (const std::string& l : labels) wire += l.size() + 1;
        while (wire > 255) {
            wire -= labels.front().size() + 1;
            labels.erase(labels.begin());
        }
        // Kept as escaped text, the form the message fields take; SplitDnsName() gives the labels
        // back when the name is reused. The caller gets a copy, so later growth of names_ does not
        // touch it.
        names_.push_back(JoinDnsName(labels));
        return names_.back();
    }
    // The name drawn here also enters names_, so the owner of a later record can repeat a name
    // that first stood in RDATA.
    TDnsBytes NameWire() { return NameRData(Name()); }
    // Strings as TXT and HINFO hold them, a length byte and then the data. Lengths run from 0 to
    // maxLength, which must not go above 255 because the length has a single byte.
    TDnsBytes CharacterStrings(int count, int maxLength) {
        TDnsBytes b;
        for (int i = 0; i < count; ++i) {
            const TDnsBytes s = Bytes(Below(maxLength + 1));
            b.push_back(static_cast<uint8_t>(s.size()));
            b.insert(b.end(), s.begin(), s.end());
        }
        return b;
    }
    // Only RData carries the content of a record; the typed fields stay empty, since the encoder
    // does not read them. The switch writes the fixed part and the block after it adds the name
    // for the types that end in one.
    TWireloDnsRecord Record() {
        TWireloDnsRecord r;
        r.Name = Name();
        r.RRType = Type();
        r.RRClass = 1;
        r.CacheFlush = Below(2) == 1;
        r.TTL = static_cast<uint32_t>(rng_());
        TDnsBytes& d = r.RData;
        switch (r.RRType) {
            case kDnsTypeA: d = Bytes(4); break;
            // One address in three is IPv4-mapped, ten zero bytes and ff ff, which prints in
            // dotted form. In the others each byte is zeroed with a chance of three in five, so
            // zero groups and runs of different lengths come up for the "::" rule.
            case kDnsTypeAAAA:
                d = Bytes(16);
                if (Below(3) == 0) {
                    std::fill(d.begin(), d.begin() + 10, 0);
                    d[10] = d[11] = 0xff;
                } else {
                    for (uint8_t& x : d)
                        if (Below(5) < 3) x = 0;
                }
                break;
            // Just the preference, two bytes. The exchange name follows below the switch, as the
            // target does for the six bytes of SRV priority, weight and port.
            case kDnsTypeMX:
                d = Bytes(2);
                break;
            case kDnsTypeSRV: d = Bytes(6); break;
            case kDnsTypeTXT: d = CharacterStrings(1 + Below(5), 40); break;
            case kDnsTypeHINFO: d = CharacterStrings(2, 12); break;
            case kDnsTypeSOA: {
                d = NameWire();
                // After the two names come the five 32-bit numbers, serial to minimum, 5 * 4 = 20
                // bytes.
                const TDnsBytes r2 = NameWire(), ints = Bytes(20);
                d.insert(d.end(), r2.begin(), r2.end());
                d.insert(d.end(), ints.begin(), ints.end());
                break;
            }
            case 65280: d = Bytes(Below(20)); break;
            // NS, CNAME and PTR arrive here with empty RDATA, because the name added below is all
            // they hold.
            default: break;
        }
        if (r.RRType == kDnsTypeNS || r.RRType == kDnsTypeCNAME || r.RRType == kDnsTypePTR || r.RRType == kDnsTypeMX ||
            r.RRType == kDnsTypeSRV) {
            const TDnsBytes n = NameWire();
            d.insert(d.end(), n.begin(), n.end());
        }
        return r;
    }

    // All draws come from this one generator, so an extra draw anywhere changes everything after
    // it, later messages included.
    std::mt19937_64 rng_;
    std::vector<std::string> names_;
};

}  // namespace

TEST(DnsDifferential, OurDecoderReadsWhatDnspythonBuilds) {
    // The skip leaves the test at once, before a directory is made or a process is started for it.
    if (!Oracle::Available()) GTEST_SKIP() << "python3-dnspython is not installed";
    Oracle oracle;
    // The arguments are the count, the seed and the output file, in the order in which main() of
    // the script reads them. The count has to match the 3000 checked below.
    const ExecResult r = RunProcess({kPython3, oracle.Script(), "gen", "3000", "20261213", oracle.File()},
                                    std::chrono::seconds(60));
    ASSERT_TRUE(r.Ok()) << r.Describe();
    const std::vector<TDnsBytes> messages = ReadMessages(oracle.File());
    const std::vector<std::string> expected = Descriptions(r.out);
    ASSERT_EQ(messages.size(), 3000u);
    // Checked with ASSERT because the loop indexes both lists with the same i.
    ASSERT_EQ(expected.size(), messages.size());
    int failures = 0;
    // Stops after five failures: one fault in the decoder can spoil thousands of messages, and
    // each report prints whole descriptions.
    for (size_t i = 0; i < messages.size() && failures < 5; ++i) {
        TWireloDnsMessage m;
        if (m.Decode(messages[i]) != TDnsDecodeKind::Ok) {
            ADD_FAILURE() << "message " << i << ": " << m.ErrorText << "\n" << expected[i];
            ++failures;
            // There is no content left to compare after a failed decode; the report already shows
            // what dnspython had read.
            continue;
        }
        const std::string ours = Describe(m);
        if (ours != expected[i]) {
            ADD_FAILURE() << "message " << i << "\nours:\n" << ours << "dnspython:\n" << expected[i];
            ++failures;
        }
    }
}

TEST(DnsDifferential, DnspythonReadsWhatWeBuild) {
    if (!Oracle::Available()) GTEST_SKIP() << "python3-dnspython is not installed";
    Oracle oracle;
    // Another seed than the test above, and another generator: here the messages are made in C++
    // and Python only parses them.
    Generator gen(20261214);
    std::vector<TDnsBytes> messages;
    for (int i = 0; i < 3000; ++i) messages.push_back(gen.Message());
    // The file lies in the directory made by the Oracle constructor, so the object must exist
    // before this call.
    WriteMessages(oracle.File(), messages);
    const ExecResult r = RunProcess({kPython3, oracle.Script(), "parse", oracle.File()}, std::chrono::seconds(60));
    ASSERT_TRUE(r.Ok()) << r.Describe();
    const std::vector<std::string> theirs = Descriptions(r.out);
    // A message dnspython rejects still has a block, so it does not disturb this count. Its "X"
    // line shows up below as a difference instead.
    ASSERT_EQ(theirs.size(), messages.size());
    int failures = 0;
    for (size_t i = 0; i < messages.size() && failures < 5; ++i) {
        TWireloDnsMessage m;
        // An ASSERT, unlike in the other test: a message from our own encoder that our own decoder
        // refuses ends the test at once.
        ASSERT_EQ(m.Decode(messages[i]), TDnsDecodeKind::Ok) << m.ErrorText;
        const std::string ours = Describe(m);
        if (ours != theirs[i]) {
            ADD_FAILURE() << "message " << i << "\nours:\n" << ours << "dnspython:\n" << theirs[i];
            ++failures;
        }
    }
}
