// The request body: byte for byte against a golden file laid out by hand, read back part by
// part by python3-protobuf and message by message by `protoc --decode_raw`; the
// identifiers, the boundary and the timestamp.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/identify/Orbique.Core.Format.h"
#include "core/proto/General.Protobuf.h"
#include "platform/os/OSUtil.h"
#include "tests/netns/Process.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::core {
namespace {

using testsupport::RunProcess;

const std::filesystem::path kRequestDataDir = std::filesystem::path(QUENVAIL_SOURCE_DIR) / "core/identify/tests/data";

// The inputs of data/request.golden (see make_request_golden.py).
constexpr char kBoundary[] = "5f0c2a9e-7b1d-4c3e-9a8f-1e2d3c4b5a69";
// Client identifier and machine tag are derived from this name, so the expected texts below and
// the golden file depend on it.
constexpr char kComputer[] = "quenvail-lab-pc";
constexpr char kPhrase[] = "lab-phrase-of-21-char";
// Stands in for the real clock, so that the timestamp in the body is the same on every run.
constexpr int64_t kClockMs = 1765670400123;

// A file that cannot be opened gives an empty vector, not an error, so the caller has to check for
// that.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> GoldenInputsBody() {
    TMultipartBuilder builder(kPhrase, kBoundary, kComputer);
    // The clock has to be replaced before Build, otherwise the body would carry the current time.
    // The three devices cover IPv4, IPv6 with an empty name, and a name outside ASCII.
    builder.Proto->Clock = [] { return kClockMs; };
    builder.AddDevice(net::StrToHWAddrValue("02:11:22:33:44:55"), net::StrToIPAddr("192.168.1.200"), "printer");
    builder.AddDevice(net::StrToHWAddrValue("02:aa:bb:cc:dd:ee"), net::StrToIPAddr("2001:db8::1234"), "");
    builder.AddDevice(net::StrToHWAddrValue("00:1b:63:01:02:03"), net::StrToIPAddr("10.0.0.7"), "nas-\xC3\xBC");
    EXPECT_EQ(builder.Proto->Count, 3);
    std::vector<uint8_t> body;
    builder.Build(body);
    return body;
}

// The value of the file part, found by its headers.
std::vector<uint8_t> FilePart(const std::vector<uint8_t>& body) {
    const std::string text(body.begin(), body.end());
    // Contains the client identifier of the fixed computer name, so the part is found only in a
    // body built with that name.
    const std::string headers = std::string("name=\"f\"; filename=\"quen-7DB50FF3FA33\"\r\n") +
                                "Content-Type: application/octet-stream\r\nContent-Length: ";
    const size_t at = text.find(headers);
    // An empty result makes the comparisons in the caller fail, so a missing part does not go
    // unnoticed.
    if (at == std::string::npos) return {};
    const size_t lengthAt = at + headers.size();
    // The digits of the length end at the blank line, and the value starts four characters after
    // that line's beginning. The value is taken by its length because protobuf bytes may hold any
    // sequence, line breaks included.
    const size_t valueAt = text.find("\r\n\r\n", lengthAt) + 4;
    const size_t length = std::stoul(text.substr(lengthAt, valueAt - 4 - lengthAt));
    // The next delimiter follows the protobuf bytes directly.
    EXPECT_EQ(text.substr(valueAt + length, 2 + sizeof kBoundary - 1), std::string("--") + kBoundary);
    return std::vector<uint8_t>(body.begin() + static_cast<std::ptrdiff_t>(valueAt),
                                body.begin() + static_cast<std::ptrdiff_t>(valueAt + length));
}

TEST(IdentifyRequest, BodyEqualsTheGoldenFile) {
    const std::vector<uint8_t> golden = ReadFile(kRequestDataDir / "request.golden");
    // An unreadable golden file comes back empty; this reports it as such instead of as a
    // difference in the body.
    ASSERT_FALSE(golden.empty());
    const std::vector<uint8_t> body = GoldenInputsBody();
    ASSERT_EQ(std::string(body.begin(), body.end()), std::string(golden.begin(), golden.end()));
}

TEST(IdentifyRequest, ReferenceDecodersReadTheParts) {
    testsupport::TempFolder dir("qv-identify");
    const auto compiled = RunProcess({"protoc", "--python_out=" + dir.Path(), "-I", kRequestDataDir.string(),
                                      (kRequestDataDir / "identify.proto").string()});
    ASSERT_TRUE(compiled.Ok()) << "protoc: " << compiled.Describe();
    const std::vector<uint8_t> body = GoldenInputsBody();
    // The script reads the body from disk, next to the Python module that protoc wrote into the
    // same folder.
    WriteFile(dir / "body", body);

    // python3-protobuf: the parts by their headers, then the messages of the file part.
    const auto decoded =
        RunProcess({testsupport::kPython3, (kRequestDataDir / "request_decode.py").string(), dir.Path(), dir / "body"});
    ASSERT_TRUE(decoded.Ok()) << decoded.Describe();
    const std::vector<uint8_t> file = FilePart(body);
    // The file part is cut out here independently of the script, so the comparison also checks
    // that both find the same 161 bytes.
    const std::string fileHex = quenvail::rtl::HexLower(file);
    EXPECT_EQ(decoded.out,
              "part Content-Disposition: form-data; name=\"ci\" | Content-Length: 19 = MA-76bada02827e7225\n"
              "part Content-Disposition: form-data; name=\"s\" | Content-Length: 17 = quen-7DB50FF3FA33\n"
              "part Content-Disposition: form-data; name=\"f\"; filename=\"quen-7DB50FF3FA33\" | "
              "Content-Type: application/octet-stream | Content-Length: 161 = " +
                  fileHex +
                  "\n"
                  "part Content-Disposition: form-data; name=\"pid\" | Content-Length: 4 = FREE\n"
                  "header phrase=lab-phrase-of-21-char version=1.0 client_id=quen-7DB50FF3FA33 kind=1 count=3 "
                  "timestamp=1765670400123\n"
                  "item mac=021122334455 address=c0a801c8 family=1 host_name=7072696e746572 has_host_name=True\n"
                  "item mac=02aabbccddee address=20010db8000000000000000000001234 family=2 host_name= "
                  "has_host_name=True\n"
                  "item mac=001b63010203 address=0a000007 family=1 host_name=6e61732dc3bc has_host_name=True\n");

    // protoc's raw decoder, one length-prefixed message at a time.
    const std::vector<std::string> want = {
        "1 {\n  1: \"lab-phrase-of-21-char\"\n  2: 0x3ff0000000000000\n}\n"
        "2 {\n  1: \"quen-7DB50FF3FA33\"\n  2: 1\n  3: 3\n  4: 1765670400123\n}\n",
        "1 {\n  1: \"\\002\\021\\\"3DU\"\n}\n2 {\n  1: \"\\300\\250\\001\\310\"\n  2: 1\n}\n4: \"printer\"\n",
        "1 {\n  1: \"\\002\\252\\273\\314\\335\\356\"\n}\n"
        "2 {\n  1: \" \\001\\r\\270\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\0224\"\n  2: 2\n}\n4: \"\"\n",
        "1 {\n  1: \"\\000\\033c\\001\\002\\003\"\n}\n2 {\n  1: \"\\n\\000\\000\\007\"\n  2: 1\n}\n4: \"nas-\\303\\274\"\n",
    };
    // The file part is a plain row of messages, each behind its length: the header, then one per
    // device. With one length byte each they take 67 + 30 + 35 + 29 = 161 bytes.
    TProtoReader in(file);
    size_t index = 0;
    while (in.Offset() < file.size()) {
        const std::span<const uint8_t> message = in.ReadBytesView();
        // Has to come before the use of want[index], so that a surplus message fails the test and
        // does not read past the vector.
        ASSERT_LT(index, want.size());
        const std::string path = dir / ("message" + std::to_string(index));
        WriteFile(path, message);
        // protoc takes the message for --decode_raw from its standard input and decodes one
        // message per run, hence a file and a process for each.
        const auto raw = RunProcess({"protoc", "--decode_raw"}, {std::chrono::seconds(10), path});
        ASSERT_TRUE(raw.Ok()) << raw.Describe();
        EXPECT_EQ(raw.out, want[index]) << "message " << index;
        ++index;
    }
    // The loop would also end cleanly with too few messages; only this line notices a missing one.
    EXPECT_EQ(index, want.size());
}

TEST(IdentifyRequest, BuildIsRepeatableAndEmptyBatchesHaveCountZero) {
    TProtobufBuilder builder("quen-000000000000", "p");
    builder.Clock = [] { return int64_t{5}; };
    std::vector<uint8_t> first;
    // The first byte, 0x29, is the 41 bytes that follow: 2 + 12 for the authentication message and
    // 2 + 25 for the batch message. A count of zero is written out as 18 00 and not left away.
    builder.Build(first);
    // The header alone: its length, the authentication message (phrase, 1.0), the batch
    // message with count 0 and the clock's value.
    const std::vector<uint8_t> want = {0x29, 0x0A, 0x0C, 0x0A, 0x01, 'p',  0x11, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F,
                                       0x12, 0x19, 0x0A, 0x11, 'q',  'u',  'e',  'n', '-', '0', '0', '0', '0', '0',
                                       '0',  '0',  '0',  '0',  '0',  '0',  '0',  0x10, 1, 0x18, 0, 0x20, 5};
    EXPECT_EQ(first, want);
    // Starts with other content, so a Build that appended to its output, or changed the builder's
    // own state, would give a different result.
    std::vector<uint8_t> second = {1, 2, 3};
    builder.Build(second);
    EXPECT_EQ(second, first);
}

TEST(IdentifyRequest, IdentifiersComeFromTheComputerName) {
    const TMultipartBuilder fixed("p", "b", kComputer);
    EXPECT_EQ(fixed.ClientId, "quen-7DB50FF3FA33");  // SHA-1 digits 1-12, upper case
    EXPECT_EQ(fixed.MachineTag, "MA-76bada02827e7225");  // digits 13-28
    EXPECT_EQ(fixed.Proto->ClientId, fixed.ClientId);

    // Without a boundary and a computer name the builder has to find both itself. The identifiers
    // must then equal those made from the system's computer name, while each builder gets a
    // boundary of its own.
    const TMultipartBuilder a("p");
    const TMultipartBuilder b("p");
    const TMultipartBuilder here("p", "b", os::GetOSUtil().ComputerName());
    EXPECT_EQ(a.ClientId, here.ClientId);
    EXPECT_EQ(a.MachineTag, here.MachineTag);
    EXPECT_EQ(b.ClientId, a.ClientId);
    EXPECT_EQ(b.MachineTag, a.MachineTag);
    EXPECT_NE(a.Boundary, b.Boundary);
    // 5 characters of prefix and 12 digits make 17; the machine tag has 3 and 16, which makes 19.
    EXPECT_EQ(a.ClientId.size(), 17u);
    EXPECT_EQ(a.MachineTag.size(), 19u);
}

TEST(IdentifyRequest, BoundariesAreVersion4Uuids) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string uuid = NewUuidText();
        ASSERT_EQ(uuid.size(), 36u) << uuid;
        for (size_t at = 0; at < uuid.size(); ++at) {
            // The dashes split the 36 characters into groups of 8, 4, 4, 4 and 12; all others must
            // be lower-case hex digits.
            if (at == 8 || at == 13 || at == 18 || at == 23)
                ASSERT_EQ(uuid[at], '-') << uuid;
            else
                ASSERT_TRUE((uuid[at] >= '0' && uuid[at] <= '9') || (uuid[at] >= 'a' && uuid[at] <= 'f')) << uuid;
        }
        // The version digit opens the third group. The digit opening the fourth holds the variant
        // in its top two bits, 10, which leaves 8, 9, a and b.
        EXPECT_EQ(uuid[14], '4') << uuid;
        EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << uuid;
        seen.insert(uuid);
    }
    // A set drops duplicates, so a single repeated identifier would make it smaller than the 200
    // rounds.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(IdentifyRequest, TimestampIsLocalTimeReadAsUtc) {
    const auto utcMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    int64_t before = 0, local = 0, after = 0;
    {
        // Three and a half hours east of UTC, no daylight saving time.
        testsupport::ScopedEnv zone("TZ", "XYZ-3:30");
        // The C library takes over a changed TZ only when told to. The sign in TZ is the reverse
        // of the usual one: minus means east of UTC.
        tzset();
        // The call is enclosed by two readings of the UTC clock, so the check needs no guessed
        // tolerance, however slow the machine is.
        before = utcMs();
        local = LocalTimeAsUtcMs();
        after = utcMs();
    }
    // Runs after the variable has been restored at the end of the block, so that later tests in
    // this process do not keep the test zone.
    tzset();
    // 210 minutes, or 12,600,000 ms.
    constexpr int64_t kOffset = (3 * 60 + 30) * 60 * 1000;
    EXPECT_GE(local, before + kOffset);
    EXPECT_LE(local, after + kOffset);
}

}  // namespace
}  // namespace quenvail::core
