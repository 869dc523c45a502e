// The failures the status line's notice shows: news once, until the user opens them or
// their topic's trouble is over; a bounded memory of them.

#include "app/GUI.MainView.Notices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenvail::app {
namespace {

TEST(MainNotices, EachFailureIsNewsOnceUntilOpenedOrOver) {
    TMainNotices notices;
    EXPECT_FALSE(notices.Add(TNoticeTopic::ntSettings, "")) << "no text, no notice";
    EXPECT_TRUE(notices.Add(TNoticeTopic::ntSettings, "save failed: disk full"));
    EXPECT_FALSE(notices.Add(TNoticeTopic::ntSettings, "save failed: disk full"));
    EXPECT_TRUE(notices.Add(TNoticeTopic::ntScanStore, "store failed: disk full"));
    // The same words under another topic are another failure.
    EXPECT_TRUE(notices.Add(TNoticeTopic::ntOther, "save failed: disk full"));
    EXPECT_EQ(notices.Text(), "save failed: disk full; store failed: disk full; save failed: disk full");

    // Over: the topic leaves the line, the others stay.
    EXPECT_TRUE(notices.Clear(TNoticeTopic::ntScanStore));
    EXPECT_FALSE(notices.Clear(TNoticeTopic::ntScanStore));
    EXPECT_EQ(notices.Text(), "save failed: disk full; save failed: disk full");

    // Opened: every failure shown, oldest first; the line is empty and they are no news.
    EXPECT_EQ(notices.Open(), (std::vector<std::string>{"save failed: disk full", "save failed: disk full"}));
    EXPECT_EQ(notices.Text(), "");
    EXPECT_TRUE(notices.Open().empty());
    EXPECT_FALSE(notices.Add(TNoticeTopic::ntSettings, "save failed: disk full"));
    EXPECT_TRUE(notices.Add(TNoticeTopic::ntSettings, "save failed: locked"));
    EXPECT_EQ(notices.Text(), "save failed: locked");

    // Over after it was opened: when it comes back, it is news again.
    EXPECT_TRUE(notices.Clear(TNoticeTopic::ntSettings));
    EXPECT_FALSE(notices.Clear(TNoticeTopic::ntOther)) << "an opened failure is not on the line";
    EXPECT_TRUE(notices.Add(TNoticeTopic::ntSettings, "save failed: disk full"));
}

TEST(MainNotices, ALongSessionRemembersABoundedNumber) {
    TMainNotices notices;
    for (size_t i = 0; i <= TMainNotices::kMaxRemembered; ++i)
        EXPECT_TRUE(notices.Add(TNoticeTopic::ntOther, "failure " + std::to_string(i)));
    const std::vector<std::string> shown = notices.Open();
    ASSERT_EQ(shown.size(), TMainNotices::kMaxRemembered);
    EXPECT_EQ(shown.front(), "failure 1") << "the oldest went first";
    EXPECT_EQ(shown.back(), "failure " + std::to_string(TMainNotices::kMaxRemembered));
}

}  // namespace
}  // namespace quenvail::app
