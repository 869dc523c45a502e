// The reply reader against random replies made by python3-protobuf (data/reply_oracle.py):
// unknown fields of every wire type, several records per item, wrong addresses, replies cut
// short. The script works out from what it generated which items each reply must answer;
// the reader must answer exactly those, with exactly those texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/identify/Orbique.Core.Format.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::core {
namespace {

using testsupport::RunProcess;

// Holds both identify.proto and reply_oracle.py. The path is built from a macro the build must
// define, so the test does not depend on the working directory.
const std::filesystem::path kOracleDataDir = std::filesystem::path(QUENVAIL_SOURCE_DIR) / "core/identify/tests/data";
constexpr int kReplies = 3000;

// Lines of the script are split at white space, so an empty byte string has to be written as "-"
// to remain a field. Otherwise two digits make one byte: "02aa" gives 02 AA. A last digit without
// a partner is dropped.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    if (hex == "-") return bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// These words are compared as text with the kind column of the script's output, so both sides must
// spell them alike.
std::string KindText(const TReplyResult& result) {
    switch (result.Kind()) {
        case TReplyKind::Ok: return "ok";
        case TReplyKind::BadStatus: return "bad-status";
        case TReplyKind::Truncated: return "truncated";
        case TReplyKind::BadAddress: return "bad-address";
    }
    return "?";
}

TEST(IdentifyReplyOracle, AnswersWhatTheReferenceSays) {
    testsupport::TempFolder dir("qv-identify");
    // protoc has to run first, because the folder it writes the Python module to is then handed to
    // the script.
    const auto compiled = RunProcess({"protoc", "--python_out=" + dir.Path(), "-I", kOracleDataDir.string(),
                                      (kOracleDataDir / "identify.proto").string()});
    ASSERT_TRUE(compiled.Ok()) << "protoc: " << compiled.Describe();
    const auto generated = RunProcess({testsupport::kPython3, (kOracleDataDir / "reply_oracle.py").string(), dir.Path(),
                                       "20261214", std::to_string(kReplies)},
                                      std::chrono::seconds(60));
    ASSERT_TRUE(generated.Ok()) << generated.Describe();

    // Items outlive the single reply: an "item" line adds one, and each later "case" line is read
    // against all items listed so far.
    std::vector<std::unique_ptr<TBatchItem>> items;
    std::istringstream lines(generated.out);
    int cases = 0, answered = 0, failures = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string what;
        fields >> what;
        if (what == "item") {
            std::string mac, addr;
            uint32_t scope = 0;
            fields >> mac >> addr >> scope;
            net::TIPAddr ip = net::StrToIPAddr(addr);
            ip.ScopeId = scope;
            items.push_back(std::make_unique<TBatchItem>(net::BytesToHWAddr(FromHex(mac)), ip, "h"));
            continue;
        }
        ASSERT_EQ(what, "case");
        std::string replyHex, kind, answers;
        fields >> replyHex >> kind >> answers;
        TBatchItemList batch;
        // The items are reused, so an answer left from the previous reply would pass for one given
        // by this reply.
        for (auto& item : items) {
            item->Id.Clear();
            batch.push_back(item.get());
        }
        const TReplyResult result = TProtobufParser(FromHex(replyHex)).Parse(batch);
        std::string got;
        for (const TBatchItem* item : batch) {
            if (!got.empty()) got += ',';
            if (item->Id.Source != TDeviceIdSource::idsOnline) {
                got += '-';
                continue;
            }
            const TDeviceId& id = item->Id;
            // The separator keeps the five texts apart, so a text landing in the wrong field
            // shows. Five empty texts still give 1f1f1f1f, which differs from the "-" of an
            // unanswered item.
            got += quenvail::rtl::HexLower(id.DeviceType + '\x1f' + id.Brand + '\x1f' + id.Model + '\x1f' +
                                           id.TypeName + '\x1f' + id.OsName);
            ++answered;
        }
        // With "any" the script asks only that the reply fails, whatever the kind; an Ok result is
        // then a mismatch.
        const bool kindOk = kind == "any" ? !result : KindText(result) == kind;
        EXPECT_TRUE(kindOk) << "reply " << replyHex << ": expected " << kind << ", read " << result;
        EXPECT_EQ(got, answers) << "reply " << replyHex;
        // The counter moves only on a mismatch, and once per reply even if both kind and answers
        // differ.
        if ((!kindOk || got != answers) && ++failures == 5) FAIL() << "stopping after 5 mismatches";
        ++cases;
    }
    // Catches script output that ends early, which the loop alone would accept.
    EXPECT_EQ(cases, kReplies);
    EXPECT_GT(answered, kReplies / 10);  // the replies do answer items, not only fail
}

}  // namespace
}  // namespace quenvail::core
