// The version check without a server: the reply check, the translations the checker uses,
// and a checker whose version file is not configured.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/update/General.OnlineUpdate.h"
#include "core/i18n/Core.Lang.h"

namespace quenvail::app {
namespace {

// Makes a view, not a copy, so the text has to outlive the span. The length goes along with it,
// and a zero byte inside the text is kept.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(VersionReply, TakesOnlyAShortVersionLikeText) {
    // offset is the index in the body as received, with leading blanks counted: in "\n1.0 beta"
    // the space that ends the version is byte 4. Up to 32 characters are accepted, and the 33rd,
    // at index 32, is too many. The zero byte case needs its explicit length of 4, and its literal
    // is split so that \0 and the digit 0 don't merge into one escape.
    const struct {
        const char* name;
        std::string body;
        TVersionReplyKind kind;
        std::string version;
        uint64_t offset;
    } cases[] = {
        {"plain", "1.0", TVersionReplyKind::Ok, "1.0", 0},
        {"blank lines and spaces around", "\r\n\n  1.0 \t\r\n\r\n", TVersionReplyKind::Ok, "1.0", 0},
        {"letters and dashes", "2.1.0-RC1", TVersionReplyKind::Ok, "2.1.0-RC1", 0},
        {"exactly the longest", std::string(32, '9'), TVersionReplyKind::Ok, std::string(32, '9'), 0},
        {"nothing", "", TVersionReplyKind::Empty, "", 0},
        {"only blanks and controls", " \r\n\t\x01\x1f", TVersionReplyKind::Empty, "", 0},
        {"one too long", std::string(33, '9'), TVersionReplyKind::TooLong, "", 32},
        {"a login page", "<!DOCTYPE html><html><title>Login</title></html>", TVersionReplyKind::TooLong, "", 32},
        {"a short page", "<b>1.0</b>", TVersionReplyKind::NotVersion, "", 0},
        {"two words", "\n1.0 beta", TVersionReplyKind::NotVersion, "", 4},
        {"a line after the version", "1.0\r\nnews", TVersionReplyKind::NotVersion, "", 3},
        {"a byte above ASCII", "1.0\xc2\xa0", TVersionReplyKind::NotVersion, "", 3},
        {"a zero byte inside", std::string("1.\0" "0", 4), TVersionReplyKind::NotVersion, "", 2},
        {"delete character", "1.0\x7f", TVersionReplyKind::NotVersion, "", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand to show that a refused reply also empties the version and leaves no
        // old value behind.
        std::string version = "stale";
        const TVersionReplyResult result = ParseVersionReply(Bytes(c.body), version);
        EXPECT_EQ(result.Kind(), c.kind) << result;
        EXPECT_EQ(version, c.version);
        // The result converts to false for every kind but Ok, and only then does an offset say
        // where the reply was refused.
        if (!result) {
            EXPECT_EQ(result.Offset(), c.offset);
        }
    }
}

TEST(OnlineUpdate, TranslatesItsTextsIntoItsLanguageAndElseKeepsEnglish) {
    core::StartLanguage();
    // Translating needs no addresses, so both are left empty.
    TOnlineUpdate checker("", "");
    EXPECT_EQ(checker.Language, "English");
    EXPECT_EQ(checker.Translate("Update Found"), "Update Found");
    checker.Language = "Russian";
    EXPECT_EQ(checker.Translate("Update Found"), "Найдено обновление");
    checker.Language = "Chinese (Simplified)";
    EXPECT_EQ(checker.Translate("Download Now"), "立即下载");
    // A text missing from the tables comes back unchanged, and so does any text when the language
    // is unknown, as with the next one.
    EXPECT_EQ(checker.Translate("not a text of the program"), "not a text of the program");
    checker.Language = "Klingon";
    EXPECT_EQ(checker.Translate("Download Now"), "Download Now");
    // The checker follows its own language, not the interface's selection.
    checker.Language = "German";
    EXPECT_EQ(checker.Translate("Update Found"), "Update gefunden");
}

TEST(OnlineUpdate, WithoutAVersionFileAManualCheckSaysSoAndAnAutomaticOneDoesNothing) {
    core::StartLanguage();
    TOnlineUpdate checker("", "https://download.example/");
    std::vector<std::pair<TUpdateMessageKind, std::string>> messages;
    checker.ShowMessageProc = [&](TUpdateMessageKind kind, const std::string& text) {
        messages.emplace_back(kind, text);
        return true;
    };
    int checked = 0;
    checker.OnChecked = [&](TOnlineUpdate&) { ++checked; };
    // With the last check at day 0 an automatic check would be long overdue, so it isn't the
    // schedule that keeps CheckIfDue quiet below.
    checker.Clock = [] { return 50000.25; };

    // Both automatic ways in are tried before the manual one, so the empty list shows that neither
    // of them left a message.
    checker.Check(true);
    checker.CheckIfDue();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(checker.Checking());
    EXPECT_EQ(TOnlineUpdate::RunningThreads(), 0);

    checker.Language = "Russian";
    checker.Check(false);
    EXPECT_FALSE(checker.Checking());
    EXPECT_EQ(TOnlineUpdate::RunningThreads(), 0);
    // Fatal because messages[0] is read next. The single entry belongs to the manual check.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, TUpdateMessageKind::Information);
    EXPECT_EQ(messages[0].second, "Проверка версий не настроена");
    // Nothing was checked, so the last check stays as it was.
    EXPECT_EQ(checker.AutoUpdateChecked, 0);
    EXPECT_EQ(checked, 0);
}

TEST(OnlineUpdate, TheProductVersionIsTheProjectVersion) {
    std::ifstream in(std::string(QUENVAIL_SOURCE_DIR) + "/CMakeLists.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    std::smatch match;
    // match keeps iterators into the searched string, so the text needs a name and must live as
    // long as match is used.
    const std::string text = ss.str();
    // The version is read from the build file itself, so raising it there needs no change here.
    // Group 1 is the number after VERSION.
    ASSERT_TRUE(std::regex_search(text, match, std::regex(R"(project\(Quenvail VERSION ([0-9.]+))")));
    EXPECT_EQ(GetProductVersion(), match[1].str());
    // A new checker takes the program's version by itself; other tests overwrite the field.
    EXPECT_EQ(TOnlineUpdate("", "").ProductVersion, match[1].str());
}

}  // namespace
}  // namespace quenvail::app
