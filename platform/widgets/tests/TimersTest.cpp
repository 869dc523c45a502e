// Timers by owner and identifier: replacing, killing, an owner's end, the component, the
// manual clock's order, and real GLib timers inside a nested loop and after their owner
// was freed.
#include "platform/widgets/Widgets.Timers.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/Widgets.MainThread.h"

namespace {

using namespace quenvail::widgets;

class TimersTest : public ::testing::Test {
protected:
    void SetUp() override { BindMainThread(); }
    TManualTimerClock clock;
    TTimerList list{clock};
    std::vector<std::string> fired;
    auto Log(const std::string& name) {
        return [this, name](uintptr_t id) { fired.push_back(name + ":" + std::to_string(id)); };
    }
};

TEST_F(TimersTest, ManualClockFiresInTimeOrderAndTiesInStartOrder) {
    const int a = 0, b = 0;
    list.SetTimer(&a, 1, 30, Log("a"));
    list.SetTimer(&b, 2, 20, Log("b"));
    list.SetTimer(&b, 3, 60, Log("c"));
    clock.Advance(59);
    // a at 30; b at 20 and 40.
    EXPECT_EQ(fired, (std::vector<std::string>{"b:2", "a:1", "b:2"}));
    fired.clear();
    // At 60 all three fall due; a tie goes by the order in which each timer was started
    // or last fired: c (started), a (fired at 30), b (fired at 40).
    clock.Advance(1);
    EXPECT_EQ(fired, (std::vector<std::string>{"c:3", "a:1", "b:2"}));
    EXPECT_EQ(clock.NowMs(), 60u);
}

TEST_F(TimersTest, SettingAnIdAgainReplacesTheTimerAndRestartsItsPeriod) {
    const int owner = 0;
    list.SetTimer(&owner, 7, 100, Log("old"));
    clock.Advance(90);
    list.SetTimer(&owner, 7, 100, Log("new"));
    EXPECT_EQ(list.Count(), 1u);
    clock.Advance(90);  // 180: the old one would have fired at 100
    EXPECT_TRUE(fired.empty());
    clock.Advance(10);  // 190: the new period
    EXPECT_EQ(fired, (std::vector<std::string>{"new:7"}));
    // Another id of the same owner is another timer.
    list.SetTimer(&owner, 8, 100, Log("other"));
    EXPECT_EQ(list.Count(), 2u);
}

TEST_F(TimersTest, KillTimerStopsOnlyThatTimer) {
    const int owner = 0, other = 0;
    list.SetTimer(&owner, 1, 10, Log("one"));
    list.SetTimer(&owner, 2, 10, Log("two"));
    list.SetTimer(&other, 1, 10, Log("other"));
    EXPECT_TRUE(list.KillTimer(&owner, 1));
    EXPECT_FALSE(list.KillTimer(&owner, 1));
    EXPECT_FALSE(list.KillTimer(&owner, 99));
    clock.Advance(10);
    EXPECT_EQ(fired, (std::vector<std::string>{"two:2", "other:1"}));
    EXPECT_EQ(clock.Count(), 2u);
}

TEST_F(TimersTest, AnOwnersEndRemovesAllItsTimersAndNoOthers) {
    const int stays = 0;
    list.SetTimer(&stays, 1, 10, Log("stays"));
    auto owner = std::make_unique<TTimerOwner>(list);
    owner->SetTimer(1, 10, Log("gone"));
    owner->SetTimer(2, 15, Log("gone"));
    EXPECT_EQ(list.Count(), 3u);
    owner.reset();
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(clock.Count(), 1u);
    clock.Advance(30);
    EXPECT_EQ(fired, (std::vector<std::string>{"stays:1", "stays:1", "stays:1"}));
}

// Handlers may stop, replace or end what runs them.
TEST_F(TimersTest, HandlersMayChangeTheirOwnTimers) {
    auto owner = std::make_unique<TTimerOwner>(list);
    int killedRuns = 0, replacedRuns = 0, endedRuns = 0;
    owner->SetTimer(1, 10, [&](uintptr_t) {
        ++killedRuns;
        owner->KillTimer(1);
    });
    owner->SetTimer(2, 10, [&](uintptr_t) {
        ++replacedRuns;
        owner->SetTimer(2, 50, Log("replacement"));
    });
    clock.Advance(40);
    EXPECT_EQ(killedRuns, 1);
    EXPECT_EQ(replacedRuns, 1);
    EXPECT_TRUE(fired.empty());
    clock.Advance(20);  // 60: the replacement, 50 after it was set at 10
    EXPECT_EQ(fired, (std::vector<std::string>{"replacement:2"}));

    // An owner freed by its own tick: the tick ends normally and nothing fires again.
    owner->SetTimer(3, 5, [&](uintptr_t) {
        ++endedRuns;
        owner.reset();
    });
    clock.Advance(100);
    EXPECT_EQ(endedRuns, 1);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(clock.Count(), 0u);
}

TEST_F(TimersTest, TimerComponentRunsOnlyWithHandlerIntervalAndEnabled) {
    TTimer timer(list);
    int ticks = 0;
    EXPECT_EQ(timer.Interval(), 1000u);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_FALSE(timer.Running());  // no handler yet
    timer.SetInterval(500);
    timer.SetOnTimer([&] { ++ticks; });
    EXPECT_TRUE(timer.Running());
    clock.Advance(1000);
    EXPECT_EQ(ticks, 2);

    timer.SetEnabled(false);
    clock.Advance(1000);
    EXPECT_EQ(ticks, 2);

    // Enabling starts a whole new period.
    clock.Advance(300);
    timer.SetEnabled(true);
    clock.Advance(499);
    EXPECT_EQ(ticks, 2);
    clock.Advance(1);
    EXPECT_EQ(ticks, 3);

    timer.SetInterval(0);
    EXPECT_FALSE(timer.Running());
    timer.SetInterval(100);
    timer.SetOnTimer(nullptr);
    EXPECT_FALSE(timer.Running());
}

TEST_F(TimersTest, TimerComponentDestroyedByItsOwnHandler) {
    auto timer = std::make_unique<TTimer>(list);
    int ticks = 0;
    timer->SetInterval(10);
    timer->SetOnTimer([&] {
        ++ticks;
        timer.reset();
    });
    clock.Advance(100);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(clock.Count(), 0u);
}

// Real timers of the GLib loop: a timer ticks inside a nested loop opened by another
// timer's tick.
TEST_F(TimersTest, GLibTimersFireInsideANestedLoop) {
    TTimerOwner owner;
    std::vector<int> levels;
    bool nestedDone = false;
    owner.SetTimer(1, 1, [&](uintptr_t) {
        owner.KillTimer(1);
        owner.SetTimer(2, 1, [&](uintptr_t) { levels.push_back(Application().ModalLevel()); });
        Application().RunModalLoop([&] { return levels.size() >= 3; });
        owner.KillTimer(2);
        nestedDone = true;
    });
    Application().RunModalLoop([&] { return nestedDone; });
    EXPECT_EQ(levels, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(Timers().Count(), 0u);
}

// The owner of a GLib timer is freed before the tick is due; a later timer proves that
// the loop ran past the freed one's time. A tick reaching the freed owner would read freed
// memory (AddressSanitizer stops the test then).
TEST_F(TimersTest, AFreedOwnersGLibTimerNeverFires) {
    struct Window {
        TTimerOwner timers;
        int ticks = 0;
    };
    auto window = std::make_unique<Window>();
    Window* raw = window.get();
    window->timers.SetTimer(1, 1, [raw](uintptr_t) { ++raw->ticks; });
    window->timers.SetTimer(2, 2, [raw](uintptr_t) { ++raw->ticks; });
    window.reset();

    TTimerOwner later;
    int laterTicks = 0;
    later.SetTimer(1, 20, [&](uintptr_t) { ++laterTicks; });
    Application().RunModalLoop([&] { return laterTicks >= 2; });
    EXPECT_EQ(Timers().Count(), 1u);
}

}  // namespace
