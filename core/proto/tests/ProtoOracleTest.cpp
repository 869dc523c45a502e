// The field codec against the reference implementation: messages of
// tests/data/field_sample.proto serialised by python3-protobuf are read back field by field,
// and messages we write are parsed by python3-protobuf and printed by `protoc --decode_raw`.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/proto/General.Protobuf.h"
#include "core/proto/tests/SampleMessage.h"
#include "platform/rtl/Rtl.ByteWriter.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::core::prototest {
namespace {

using testsupport::RunProcess;

const std::filesystem::path kDataDir = std::filesystem::path(QUENVAIL_SOURCE_DIR) / "core/proto/tests/data";
constexpr int kMessages = 3000;

TBytes FromHex(const std::string& hex) {
    TBytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(std::span<const uint8_t> bytes) {
    std::string s;
    char buf[3];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        s += buf;
    }
    return s;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The schema compiled by protoc into a directory of its own for the test suite's run.
class ProtoOracle : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<testsupport::TempFolder>("qv-proto");
        const auto compiled = RunProcess({"protoc", "--python_out=" + dir_->Path(), "-I", kDataDir.string(),
                                          (kDataDir / "field_sample.proto").string()});
        ASSERT_TRUE(compiled.Ok()) << "protoc: " << compiled.Describe();
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static std::string Oracle(const std::vector<std::string>& args) {
        std::vector<std::string> argv{testsupport::kPython3, (kDataDir / "proto_oracle.py").string(), dir_->Path()};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto result = RunProcess(argv, std::chrono::seconds(60));
        EXPECT_TRUE(result.Ok()) << "proto_oracle.py: " << result.Describe();
        return result.out;
    }
    static std::string File(const std::string& name) { return dir_->File(name); }

    static inline std::unique_ptr<testsupport::TempFolder> dir_;
};

// Random messages of our own; with decodeRawSafe every byte field that is not empty starts
// with 00 (a key of field 0, which no parser accepts), so that the raw decoder prints it as a
// string rather than guessing it is a message.
class SampleGenerator {
public:
    SampleGenerator(uint64_t seed, bool decodeRawSafe) : rng_(seed), decodeRawSafe_(decodeRawSafe) {}

    TSample Next() {
        TSample s;
        if (Chance()) s.U64 = Uint(64);
        if (Chance()) s.I32 = static_cast<int32_t>(Uint(32));
        if (Chance()) s.I64 = static_cast<int64_t>(Uint(64));
        if (Chance()) s.F64 = Uint(64);
        if (Chance()) s.D = Double();
        if (Chance()) s.Blob = Bytes();
        if (Chance()) s.Text = Text();
        if (Chance()) s.Inner = Inner();
        for (int i = Below(4); i > 0; --i) s.Items.push_back(Inner());
        if (Chance()) s.Flag = Below(2) == 1;
        if (Chance()) s.Last = static_cast<uint32_t>(Uint(32));
        // The raw decoder prints an empty message as an empty string: keep one field.
        if (decodeRawSafe_ && !s.U64) s.U64 = Uint(64);
        return s;
    }

    // The set fields in a random order: readers must not depend on field order.
    std::vector<int32_t> Order(const TSample& s) {
        std::vector<int32_t> order = SetFields(s);
        std::shuffle(order.begin(), order.end(), rng_);
        return order;
    }

private:
    bool Chance() { return Below(10) < 6; }
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    // Small values, values of every width, and values at the top.
    uint64_t Uint(int bits) {
        const uint64_t top = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
        switch (Below(3)) {
            case 0: return static_cast<uint64_t>(Below(300));
            case 1: return rng_() & top >> Below(bits);
            default: return top - static_cast<uint64_t>(Below(3));
        }
    }
    double Double() {
        const double special[] = {0.0, -0.0, 1.0, -1.5, 1e300, 5e-324, std::numeric_limits<double>::infinity()};
        if (Below(5) == 0) return special[Below(7)];
        double d;
        do d = std::bit_cast<double>(rng_());
        while (d != d);  // NaN payloads are left out: not every path keeps them bit for bit
        return d;
    }
    TBytes Bytes() {
        const int sizes[] = {0, 1, 2, Below(40), 120 + Below(200)};
        TBytes bytes(static_cast<size_t>(sizes[Below(5)]));
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng_());
        if (decodeRawSafe_ && !bytes.empty()) bytes[0] = 0;
        return bytes;
    }
    std::string Text() {
        // Valid UTF-8 only: the reference refuses anything else in a string field.
        static const char* const pieces[] = {"a", "Z", " ", "0", "\"", "\\", "\n", "\xC3\xA9", "\xD0\x96", "\xE4\xB8\xAD",
                                             "\xF0\x9F\x98\x80"};
        std::string text = decodeRawSafe_ ? std::string(1, '\0') : std::string();
        for (int i = Below(20); i > 0; --i) text += pieces[Below(11)];
        return text;
    }
    TInner Inner() {
        TInner inner;
        if (Chance()) inner.Id = Uint(64);
        if (Chance()) inner.Name = Bytes();
        return inner;
    }

    std::mt19937_64 rng_;
    bool decodeRawSafe_;
};

TEST_F(ProtoOracle, ReadsWhatTheReferenceSerialises) {
    const std::vector<std::string> lines = Lines(Oracle({"generate", "20261213", std::to_string(kMessages)}));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kMessages));
    int failures = 0;
    for (const std::string& line : lines) {
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const TBytes bytes = FromHex(line.substr(0, tab));
        std::string ours;
        try {
            ours = Canonical(ReadSample(bytes));
        } catch (const std::exception& e) {
            ours = std::string("raised: ") + e.what();
        }
        EXPECT_EQ(ours, line.substr(tab + 1)) << "bytes " << line.substr(0, tab);
        if (ours != line.substr(tab + 1) && ++failures == 5) FAIL() << "stopping after 5 mismatches";
    }
}

TEST_F(ProtoOracle, ReferenceParsesWhatWeWrite) {
    SampleGenerator generate(0x5eed, false);
    std::vector<std::string> expected;
    {
        std::ofstream file(File("ours.hex"));
        for (int i = 0; i < kMessages; ++i) {
            const TSample s = generate.Next();
            rtl::TByteWriter bytes;
            TProtoWriter out(bytes);
            WriteSample(s, generate.Order(s), out);
            file << ToHex(bytes.Data()) << '\n';
            expected.push_back(Canonical(s));
        }
    }
    const std::vector<std::string> parsed = Lines(Oracle({"parse", File("ours.hex")}));
    ASSERT_EQ(parsed.size(), expected.size());
    int failures = 0;
    for (size_t i = 0; i < parsed.size(); ++i) {
        EXPECT_EQ(parsed[i], expected[i]) << "message " << i;
        if (parsed[i] != expected[i] && ++failures == 5) FAIL() << "stopping after 5 mismatches";
    }
}

TEST_F(ProtoOracle, RawDecoderSeesTheFieldsWeWrite) {
    // All messages as elements of one outer message, so that one protoc run prints them all.
    SampleGenerator generate(0xdec0de, true);
    rtl::TByteWriter outer;
    TProtoWriter outerWriter(outer);
    std::string expected;
    for (int i = 0; i < kMessages; ++i) {
        const TSample s = generate.Next();
        rtl::TByteWriter bytes;
        TProtoWriter out(bytes);
        std::string inside;
        WriteSample(s, generate.Order(s), out, &inside, 1);
        outerWriter.WriteBytesField(1, bytes.Data());
        expected += "1 {\n" + inside + "}\n";
    }
    {
        std::ofstream file(File("outer.bin"), std::ios::binary);
        file.write(reinterpret_cast<const char*>(outer.Data().data()), static_cast<std::streamsize>(outer.Size()));
    }
    const auto decoded = RunProcess({"protoc", "--decode_raw"}, {std::chrono::seconds(60), File("outer.bin")});
    ASSERT_TRUE(decoded.Ok()) << decoded.Describe();
    const std::vector<std::string> got = Lines(decoded.out);
    const std::vector<std::string> want = Lines(expected);
    // Line by line, so that a mismatch shows where it is rather than two huge texts.
    const auto [mismatch, _] = std::mismatch(want.begin(), want.end(), got.begin(), got.end());
    ASSERT_EQ(got.size(), want.size()) << "first difference at line " << (mismatch - want.begin());
    if (mismatch != want.end())
        FAIL() << "line " << (mismatch - want.begin()) << ": expected " << *mismatch << ", protoc printed "
               << got[static_cast<size_t>(mismatch - want.begin())];
}

}  // namespace
}  // namespace quenvail::core::prototest
