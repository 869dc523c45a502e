// The vendor database generator (CSV reading, blob writing, reproducibility) and the
// built-in database checked against the installed IEEE listings, read independently by
// python3's csv module.

#include "net/addr/NetUtil.VendorLookup.h"
#include "net/addr/tests/AddrTestHelper.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Resources.h"
#include "resources/tools/VendorBlobBuilder.h"
#include "tests/netns/Process.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace quenvail::net;
using namespace quenvail::resources;
namespace rtl = quenvail::rtl;
namespace fs = std::filesystem;
using quenvail::testsupport::ExecResult;
using quenvail::testsupport::kPython3;
using quenvail::testsupport::RunProcess;
using quenvail::testsupport::ScopedEnv;

namespace {

const std::string kIeeeDir = "/usr/share/ieee-data";
// The listings in the order the build passes them (it decides among duplicates).
const std::vector<std::string> kListings = {kIeeeDir + "/oui.csv", kIeeeDir + "/mam.csv", kIeeeDir + "/oui36.csv",
                                            kIeeeDir + "/iab.csv"};

// The tests that need the listings skip themselves unless all four are present, since a partial
// set would give different winners and counts.
bool HaveIeeeData() {
    for (const auto& f : kListings)
        if (!fs::exists(f)) return false;
    return true;
}

using quenvail::net::testing::Mac;

// Callers pass temporary buffers, so the returned table must not depend on the bytes it was read
// from.
TVendorLookup LoadBlob(const std::vector<uint8_t>& blob) {
    TVendorLookup v;
    v.LoadFromStream(blob);
    return v;
}

// ---- The oracle: python3's csv module reads the listings ----------------------------------

// Every row of every listing as "ASSIGNMENT<TAB>hex of the stripped UTF-8 name", in order.
const char* kOracleScript = R"(
import csv, sys
for path in sys.argv[1:]:
    with open(path, encoding='utf-8-sig', newline='') as f:
        rows = csv.reader(f)
        head = next(rows)
        k, n = head.index('Assignment'), head.index('Organization Name')
        for row in rows:
            if row:
                sys.stdout.write(row[k].strip().upper() + '\t' + row[n].strip().encode().hex() + '\n')
)";

std::string RunPython(const std::vector<std::string>& args) {
    // With -c, Python puts the arguments after the script into sys.argv[1:], so the listing paths
    // appended next arrive there in the same order.
    std::vector<std::string> argv = {kPython3, "-c", kOracleScript};
    argv.insert(argv.end(), args.begin(), args.end());
    const ExecResult r = RunProcess(argv, std::chrono::seconds(60));
    // Throwing here keeps a failed or timed-out run from passing as an oracle with few or no rows.
    if (!r.Ok()) throw std::runtime_error("python3 could not read the listings: " + r.Describe());
    return r.out;
}

// Undoes the hex coding of the names, two digits to a byte: 4163 becomes "Ac". Coding them keeps a
// tab or line end inside a name from breaking the line format of the script's output.
std::string FromHex(std::string_view hex) {
    std::string s;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) s += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return s;
}

struct TOracleRow {
    int Bits;
    // The assigned prefix as a plain number, aligned to the right: the block's addresses begin at
    // Key << (48 - Bits).
    uint64_t Key;
    std::string Name;
};

struct TOracle {
    // Keeps duplicates too, in listing order, while Tables holds just the first name for each key.
    std::vector<TOracleRow> Rows;
    std::unordered_map<uint64_t, std::string> Tables[3];  // 36, 28, 24 bits; the first listing wins

    // Widths other than 36 and 28 land in the 24-bit slot, so the constructor refuses unknown
    // lengths before it calls this.
    static int Slot(int bits) { return bits == 36 ? 0 : bits == 28 ? 1 : 2; }

    explicit TOracle(const std::string& text) {
        size_t pos = 0;
        while (pos < text.size()) {
            // Relies on the script ending each row with a line feed, the last one included.
            const size_t end = text.find('\n', pos);
            const std::string_view line(text.data() + pos, end - pos);
            pos = end + 1;
            const size_t tab = line.find('\t');
            const std::string_view key = line.substr(0, tab);
            // Each hex digit stands for 4 bits, so 6, 7 and 9 digits give prefixes of 24, 28 and
            // 36 bits.
            const int bits = key.size() == 6 ? 24 : key.size() == 7 ? 28 : key.size() == 9 ? 36 : 0;
            if (bits == 0) throw std::runtime_error("unexpected assignment " + std::string(key));
            TOracleRow row{bits, std::stoull(std::string(key), nullptr, 16), FromHex(line.substr(tab + 1))};
            // emplace leaves an existing key alone, which is what makes the first listing win. It
            // also copies the name before the row is moved away below.
            Tables[Slot(bits)].emplace(row.Key, row.Name);
            Rows.push_back(std::move(row));
        }
    }

    std::string Expect(uint64_t mac) const {
        // The zero address has no vendor by rule; without this line it would match an entry for
        // prefix 0.
        if (mac == 0) return "";
        // The longest prefix is tried first, so a small block wins over the larger one around it.
        // For 0x70B3D5F2F123 the 36-bit key is the address shifted right by 12, 0x70B3D5F2F, and
        // only if that is absent are 28 and 24 bits tried.
        for (int bits : {36, 28, 24}) {
            const auto it = Tables[Slot(bits)].find(mac >> (48 - bits));
            if (it != Tables[Slot(bits)].end()) return it->second;
        }
        return "";
    }
};

}  // namespace

// ---- CSV reading ------------------------------------------------------------------------------

TEST(VendorLookupGenerator, ParsesQuotedCsv) {
    // A quote opens a quoted field only at the field's start; inside such a field a doubled quote
    // stands for one, and commas and line ends are kept as text. An empty line gives no record,
    // whereas a line of two commas gives three empty fields.
    struct Case {
        const char* what;
        std::string text;
        std::vector<TCsvRecord> want;
    } cases[] = {
        {"plain LF", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"CRLF, BOM, no final line end", "\xEF\xBB\xBFh1,h2\r\nx,y", {{"h1", "h2"}, {"x", "y"}}},
        {"CR only", "a\rb\r", {{"a"}, {"b"}}},
        {"comma in quotes", "k,\"Acme, Inc.\",addr\n", {{"k", "Acme, Inc.", "addr"}}},
        {"doubled quotes", "\"\"\"KB \"\"Modul\"\", LLC\",x\n", {{"\"KB \"Modul\", LLC", "x"}}},
        {"line end in quotes", "a,\"line1\r\nline2\",b\r\n", {{"a", "line1\r\nline2", "b"}}},
        {"empty fields", ",,\n", {{"", "", ""}}},
        {"empty lines skipped", "\n\r\na\n\n", {{"a"}}},
        {"quote inside a field", "ab\"c,d\n", {{"ab\"c", "d"}}},
        {"text after closing quote", "\"ab\"c,d\n", {{"abc", "d"}}},
        {"empty quoted field", "\"\",x\n", {{"", "x"}}},
        {"only a BOM", "\xEF\xBB\xBF", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseCsv(c.text), c.want) << c.what;
    // A quoted field still open at the end of the text is an error, not a field that runs to the
    // end.
    EXPECT_THROW((void)ParseCsv("a,\"open\n"), rtl::Exception);
}

TEST(VendorLookupGenerator, CleansNames) {
    // 253 bytes and the 3 bytes of the euro sign make 256, one over the limit of 255. The cut must
    // fall before the whole character, leaving 253 bytes and not a broken sequence.
    const std::string a253(253, 'a');
    struct Case {
        std::string raw, want;
    } cases[] = {
        {"  Acme Corp \t", "Acme Corp"},
        {"\t FUJIFILM Healthcare Corporation", "FUJIFILM Healthcare Corporation"},
        {" YUSAN INDUSTRIES LIMITED \xE2\x80\x82", "YUSAN INDUSTRIES LIMITED"},  // EN SPACE
        {"\xE3\x80\x80X\xC2\xA0", "X"},                                          // ideographic and no-break space
        {std::string("Acme\0Hidden", 11), "Acme"},
        {"Acme\xC3", "Acme\xC3"},  // a broken sequence is no white space
        {std::string(300, 'n'), std::string(255, 'n')},
        {a253 + "\xE2\x82\xAC" "z", a253},        // € straddles 255
        {a253 + " \xE2\x82\xAC", a253},           // cut, then trimmed again
        {" \r\n", ""},
    };
    // A name ends at the first NUL, loses white space at both ends and is held to 255 bytes. The
    // trim has to be repeated after the cut, which can leave a space at the new end.
    for (const auto& c : cases) EXPECT_EQ(CleanVendorName(c.raw), c.want) << c.raw;
}

TEST(VendorLookupGenerator, ReadsAssignmentsAndSkipsMalformedRows) {
    // The columns stand in an unusual order on purpose: they are found by their header names, not
    // by position.
    const std::string text =
        "Organization Name,Registry,Assignment\r\n"
        "\" Acme \",MA-L,00aa01\r\n"
        "Medium,MA-M,00AA02B\r\n"
        "Small,MA-S, 00AA03C4D \r\n"
        "Eight,MA-?,00AA03C4\r\n"
        "Bad hex,MA-L,00AG01\r\n"
        "   ,MA-L,00AA04\r\n"
        "Short row\r\n";
    std::vector<std::string> warnings;
    const auto rows = ReadRegistryCsv(text, "test.csv", warnings);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].PrefixBits, 24);
    EXPECT_EQ(rows[0].Prefix, 0x00AA01u);
    EXPECT_EQ(rows[0].Name, "Acme");
    EXPECT_EQ(rows[1].PrefixBits, 28);
    EXPECT_EQ(rows[1].Prefix, 0x00AA02Bu);
    EXPECT_EQ(rows[2].PrefixBits, 36);
    EXPECT_EQ(rows[2].Prefix, 0x00AA03C4Du);
    // The four rejects are the eight-digit key, which fits no block size, the key with a G, the
    // blank name and the row with too few fields. Each costs a warning and the reading goes on.
    ASSERT_EQ(warnings.size(), 4u);
    // The header counts as record 1, so the fourth data row is record 5.
    EXPECT_EQ(warnings[0].rfind("test.csv: record 5: ", 0), 0u) << warnings[0];

    // A missing column or an empty text is an error for the whole listing, unlike a bad row, since
    // no row could then be read.
    EXPECT_THROW(ReadRegistryCsv("Registry,Oui,Name\nMA-L,000001,x\n", "x.csv", warnings), rtl::Exception);
    EXPECT_THROW(ReadRegistryCsv("", "x.csv", warnings), rtl::Exception);
}

// ---- Blob writing -----------------------------------------------------------------------------

TEST(VendorLookupGenerator, FirstListingWinsAndNamesAreShared) {
    // The keys come unsorted and two of them come twice with another name, so the builder has to
    // order them, drop the later duplicates and store "Owner" once for its three keys.
    const std::vector<TVendorAssignment> in = {
        {24, 0x001A2B, "Owner"},        {36, 0x001A2B3C4, "Small"}, {24, 0x001A2B, "Second Owner"},
        {28, 0x001A2C5, "Owner"},       {36, 0x001A2B3C4, "Later"}, {24, 0xFFFFFF, "Zed"},
        {24, 0x000001, "Owner"},
    };
    TVendorBlobSummary s;
    const auto blob = BuildVendorBlob(in, 1700000000, &s);
    EXPECT_EQ(s.NameCount, 3u);  // Owner, Small, Zed: the losers' names are not stored
    EXPECT_EQ(s.KeyCount36, 1u);
    EXPECT_EQ(s.KeyCount28, 1u);
    EXPECT_EQ(s.KeyCount24, 3u);
    const TVendorLookup v = LoadBlob(blob);
    EXPECT_EQ(v.Stamp(), 1700000000u);
    EXPECT_EQ(v.ValueWidth(), 2);
    EXPECT_EQ(v.VendorCount(), 3u);
    EXPECT_EQ(v.GetVendorName(0), "Owner");  // names in byte order
    EXPECT_EQ(v.GetVendorName(2), "Zed");
    EXPECT_EQ(v.Lookup(Mac(0x001A2B3C4ABC)), "Small");
    // Differs from the address above in its ninth digit, so it misses the 36-bit block and falls
    // back to the 24-bit block 001A2B.
    EXPECT_EQ(v.Lookup(Mac(0x001A2B3C5ABC)), "Owner");
    EXPECT_EQ(v.Lookup(Mac(0x001A2C5ABCDE)), "Owner");
    EXPECT_EQ(v.Lookup(Mac(0xFFFFFF000000)), "Zed");
    EXPECT_EQ(v.Lookup(Mac(0x000001FFFFFF)), "Owner");
    EXPECT_EQ(v.Lookup(Mac(0x000002000000)), "");
    // The total size field and every table sit where the reader expects them.
    EXPECT_EQ(blob[26] | blob[27] << 8 | blob[28] << 16 | blob[29] << 24, static_cast<int>(blob.size()));

    // 32 is no supported prefix length, and 0x1000000 needs 25 bits and so does not fit a 24-bit
    // key.
    EXPECT_THROW(BuildVendorBlob(std::vector<TVendorAssignment>{{32, 1, "x"}}, 0), rtl::Exception);
    EXPECT_THROW(BuildVendorBlob(std::vector<TVendorAssignment>{{24, 0x1000000, "x"}}, 0), rtl::Exception);
}

namespace {

// "V1000000", "V1000001", ...: distinct names of equal length.
std::string NumberedName(uint32_t i) {
    // The offset keeps the number at seven digits for the counts used here, so byte order equals
    // numeric order.
    std::string name = "V";
    name += std::to_string(1000000 + i);
    return name;
}

}  // namespace

TEST(VendorLookupGenerator, ValuesWidenTo4BytesPast65536Names) {
    // 65536 names use indexes 0 to 65535, which just fit two bytes; one more name needs index
    // 65536 and so four bytes for each value.
    for (uint32_t count : {65536u, 65537u}) {
        std::vector<TVendorAssignment> in;
        // Keys begin at 1, which leaves prefix 0 unused; the name at index i therefore belongs to
        // key i + 1, and the last key equals count.
        for (uint32_t i = 0; i < count; ++i) in.push_back({24, i + 1, NumberedName(i)});
        const TVendorLookup v = LoadBlob(BuildVendorBlob(in, 0));
        EXPECT_EQ(v.ValueWidth(), count <= 65536 ? 2 : 4);
        EXPECT_EQ(v.VendorCount(), count);
        EXPECT_EQ(v.LookupValue(uint64_t{count} << 24), NumberedName(count - 1));
        EXPECT_EQ(v.LookupValue(uint64_t{1} << 24), "V1000000");
    }
}

TEST(VendorLookupGenerator, StampComesFromTheEpochOrTheNewestInput) {
    // The process id in the name keeps parallel runs from sharing the directory.
    const fs::path dir = fs::temp_directory_path() / ("vendorstamp." + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<std::string> files;
    // The newest time is in the middle, so taking the first or the last file would give a wrong
    // stamp.
    const time_t times[] = {1600000000, 1650000000, 1620000000};
    for (int i = 0; i < 3; ++i) {
        files.push_back((dir / ("f" + std::to_string(i))).string());
        std::ofstream(files.back()) << "x";
        // The first entry is the access time and the second the modification time. They are set
        // after the stream above has been closed at the end of its statement, so no later write
        // moves them.
        const timespec ts[2] = {{times[i], 0}, {times[i], 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, files.back().c_str(), ts, 0), 0);
    }
    {
        ScopedEnv env("SOURCE_DATE_EPOCH", std::nullopt);
        EXPECT_EQ(ReproducibleStamp(files), 1650000000u);
        // A file that cannot be examined must raise an error and not be passed over, as the stamp
        // would then depend on what happens to exist.
        files.push_back((dir / "missing").string());
        EXPECT_THROW(ReproducibleStamp(files), rtl::Exception);
        files.pop_back();
    }
    {
        ScopedEnv env("SOURCE_DATE_EPOCH", "1234567890");
        // The environment value wins although the files are newer.
        EXPECT_EQ(ReproducibleStamp(files), 1234567890u);
    }
    // The value must be a plain decimal number that fits 32 bits: signs, leading spaces and
    // trailing letters are refused, and 4294967296 is one past the largest.
    for (const char* bad : {"abc", "-1", "12x", "4294967296", " 1"}) {
        ScopedEnv env("SOURCE_DATE_EPOCH", bad);
        EXPECT_THROW(ReproducibleStamp(files), rtl::Exception) << bad;
    }
    fs::remove_all(dir);
}

// ---- Against the installed listings -----------------------------------------------------------

TEST(VendorLookupGenerator, RebuildsTheBuiltInBlobByteForByte) {
    if (!HaveIeeeData()) GTEST_SKIP() << kIeeeDir << " is missing: install the Debian package ieee-data";
    const auto builtIn = rtl::FindResource("VENDOR_LOOKUP_BIN");
    // The stamp is part of the blob, so the rebuild takes it from the built-in one; with any other
    // stamp the bytes could not match.
    const uint32_t stamp = LoadBlob({builtIn.begin(), builtIn.end()}).Stamp();
    std::vector<std::string> warnings;
    const auto first = BuildVendorBlobFromFiles(kListings, stamp, warnings);
    const auto second = BuildVendorBlobFromFiles(kListings, stamp, warnings);
    EXPECT_TRUE(first == second);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), builtIn.begin(), builtIn.end()));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST(VendorLookupGenerator, BuiltInDatabaseAnswersTheListings) {
    if (!HaveIeeeData()) GTEST_SKIP() << kIeeeDir << " is missing: install the Debian package ieee-data";
    const TOracle oracle(RunPython(kListings));
    // Makes sure the oracle really holds the listings before the loops below, which would pass
    // without checking anything on an empty one.
    ASSERT_GT(oracle.Rows.size(), 40000u);
    const TVendorLookup& db = VendorLookup();
    // A fixed seed gives the same addresses on each run, so a failure can be repeated.
    std::mt19937_64 rng(20240601);

    // Every assignment, at a random address inside its block and at the block's ends.
    size_t nested = 0;
    for (const auto& row : oracle.Rows) {
        // The bits left to the owner of the block: 24, 20 or 12 for prefixes of 24, 28 or 36 bits.
        const unsigned host = 48 - row.Bits;
        const uint64_t base = row.Key << host;
        const uint64_t last = base | ((uint64_t{1} << host) - 1);
        // The expected name is taken from Expect and not from the row, because the row may be a
        // later duplicate or the address may lie in a smaller block with another owner.
        for (uint64_t mac : {base | (rng() & ((uint64_t{1} << host) - 1)), base, last})
            ASSERT_EQ(db.Lookup(Mac(mac)), oracle.Expect(mac)) << row.Bits << " " << std::hex << row.Key;
        // Smaller blocks inside a 24-bit block of another name must win over it.
        if (row.Bits != 24) {
            const auto owner = oracle.Tables[2].find(base >> 24);
            if (owner != oracle.Tables[2].end() && owner->second != oracle.Expect(base)) {
                ++nested;
                EXPECT_EQ(db.Lookup(Mac(base)), oracle.Tables[TOracle::Slot(row.Bits)].at(row.Key));
            }
        }
    }
    // Shows that the nested check above was reached often enough to mean something.
    EXPECT_GT(nested, 1000u);

    // Named cases: an MA-S block and an MA-M block inside MA-L blocks of the registry itself.
    const struct {
        int bits;
        uint64_t key, mac;
    } named[] = {{36, 0x70B3D5F2F, 0x70B3D5F2F123}, {36, 0x0050C27D5, 0x0050C27D5000}, {28, 0x208593B, 0x208593B12345}};
    for (const auto& n : named) {
        const auto& table = oracle.Tables[TOracle::Slot(n.bits)];
        // Removing the digits beyond the first six gives the surrounding block: 0x70B3D5F2F >> 12
        // is 0x70B3D5 and 0x208593B >> 4 is 0x208593. Both entries must exist, or at() below would
        // throw.
        if (!table.count(n.key) || !oracle.Tables[2].count(n.key >> (n.bits - 24))) continue;  // listing changed
        EXPECT_EQ(db.Lookup(Mac(n.mac)), table.at(n.key)) << std::hex << n.mac;
        EXPECT_NE(db.Lookup(Mac(n.mac)), oracle.Tables[2].at(n.key >> (n.bits - 24))) << std::hex << n.mac;
    }

    // Random addresses, mostly unassigned, and the edges.
    size_t misses = 0;
    for (int i = 0; i < 3000; ++i) {
        // Hardware addresses have 48 bits, so the upper 16 of the random number are cleared.
        const uint64_t mac = rng() & 0xFFFFFFFFFFFF;
        const std::string want = oracle.Expect(mac);
        misses += want.empty();
        ASSERT_EQ(db.Lookup(Mac(mac)), want) << std::hex << mac;
    }
    // Confirms that the sample really tested unassigned addresses, for which the answer must be
    // empty.
    EXPECT_GT(misses, 2000u);
    EXPECT_EQ(db.Lookup(ZeroHWAddr), "");
    // Only the all-zero address is special; address 1 has prefix 0 as well but is looked up in the
    // normal way.
    EXPECT_EQ(db.Lookup(Mac(0x000000000001)), oracle.Expect(1));
    EXPECT_EQ(db.Lookup(BroadcastHWAddr), oracle.Expect(0xFFFFFFFFFFFF));
}
