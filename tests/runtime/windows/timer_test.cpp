// The Timer control: its period property and its ticks.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/runtime/program_windows.h"
#include "probes.h"

namespace {

using rt::core::window_handle;

// Long enough that only a timer that never ticks runs out of it.
constexpr DWORD kHangMs = 10000;

// Each test starts with the main window open, timer2 running at its stored period and timer1
// stopped. The log is cleared after opening, so the entries from the build are gone.
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probe::reset();
    ASSERT_TRUE(rt::OpenWindow(probe::main_window, std::nullopt, false));
    probe::clear();
  }
  void TearDown() override { probe::reset(); }

  static void period(uint32_t timer, int32_t ms) {
    // Property 8 of a timer is its period in milliseconds; zero or less stops it.
    rt::set_unit_property(probe::main_window, timer, 8, -1, rt::ValueCell::of_int(ms));
  }
  static std::vector<DWORD> ticks(const char* name) {
    std::vector<DWORD> at;
    for (const probe::Entry& e : probe::log())
      if (e.what == name) at.push_back(e.at);
    return at;
  }
};

TEST_F(TimerTest, AStoredPeriodStartsItAtCreationAndNoneLeavesItStopped) {
  // Three ticks show that timer2 repeats, and give timer1 time to tick if it were running by
  // mistake.
  ASSERT_TRUE(probe::pump_until([] { return probe::count("on_tick_2") >= 3; }));
  EXPECT_EQ(probe::count("on_tick_1"), 0);
}

TEST_F(TimerTest, APositivePeriodTicksOnTheGuiThreadThroughTheLoop) {
  // Stopping timer2 keeps its ticks out of the log, so the last entry read below is the one from
  // timer1.
  period(probe::timer2, 0);
  const DWORD start = GetTickCount();
  period(probe::timer1, 100);
  EXPECT_EQ(probe::count("on_tick_1"), 0) << "the write itself delivers nothing";
  ASSERT_TRUE(probe::pump_until([] { return probe::count("on_tick_1") == 1; }));
  const probe::Entry& tick = probe::log().back();
  EXPECT_EQ(tick.thread, GetCurrentThreadId());
  // 90 and not 100, because GetTickCount moves in steps of 10 to 16 ms.
  EXPECT_GE(tick.at - start, 90u) << "one full period after the write";
}

TEST_F(TimerTest, ANegativePeriodStopsItAsZeroDoes) {
  for (int32_t stop : {-5, 0}) {
    probe::clear();
    period(probe::timer2, stop);
    probe::pump_for(250);
    EXPECT_EQ(probe::count("on_tick_2"), 0) << stop;
    // Starting it again shows that a stop is not final. It also gives the second round, with zero,
    // a running timer to stop.
    period(probe::timer2, 40);
    ASSERT_TRUE(probe::pump_until([] { return probe::count("on_tick_2") >= 1; })) << stop;
  }
}

TEST_F(TimerTest, ZeroOnAStoppedTimerDoesNothing) {
  period(probe::timer1, 0);
  period(probe::timer1, -1);
  probe::pump_for(150);
  EXPECT_EQ(probe::count("on_tick_1"), 0);
}

TEST_F(TimerTest, TheSamePeriodKeepsTheRhythm) {
  period(probe::timer2, 0);
  period(probe::timer1, 300);
  // Written again every 100 ms, a timer that restarted on each write would
  // never tick: a period never ends before it has begun.
  bool ticked = false;
  for (DWORD waited = 0; !ticked && waited < kHangMs; waited += 100) {
    probe::pump_for(100);
    ticked = probe::count("on_tick_1") > 0;
    period(probe::timer1, 300);
  }
  EXPECT_TRUE(ticked);
}

TEST_F(TimerTest, ANewPeriodStartsOneFullPeriodAfterTheWrite) {
  period(probe::timer2, 0);
  period(probe::timer1, 400);
  probe::pump_for(200);
  const DWORD written = GetTickCount();
  period(probe::timer1, 300);
  ASSERT_TRUE(probe::pump_until([] { return probe::count("on_tick_1") == 1; }, kHangMs));
  EXPECT_GE(ticks("on_tick_1")[0] - written, 280u) << "not at the old rhythm's 200 ms";
}

TEST_F(TimerTest, NoTickAfterAStopHasReturnedEvenWhenOneWasDue) {
  period(probe::timer2, 0);
  period(probe::timer1, 10);
  // Sleep handles no messages, so the tick due after 10 ms is still undelivered when the timer is
  // stopped.
  Sleep(100);  // the GUI thread is busy while a tick falls due
  period(probe::timer1, 0);
  probe::pump_for(200);
  EXPECT_EQ(probe::count("on_tick_1"), 0);
  // Nor does the due tick pass for the first tick of a new run.
  period(probe::timer1, 10);
  Sleep(100);
  period(probe::timer1, 0);
  // With a period of 1000 ms the new run cannot tick within the 200 ms pumped below, so any tick
  // seen would be left over from the old one.
  period(probe::timer1, 1000);
  probe::pump_for(200);
  EXPECT_EQ(probe::count("on_tick_1"), 0);
}

TEST_F(TimerTest, TicksThatFallDueWhileBusyDoNotPileUp) {
  period(probe::timer2, 0);
  period(probe::timer1, 10);
  Sleep(300);  // thirty periods fall due while the thread is busy
  ASSERT_TRUE(probe::pump_until([] { return probe::count("on_tick_1") >= 1; }, kHangMs))
      << "the due tick comes once the thread is free";
  // Piled up, the thirty would come back to back; at the timer's own rhythm,
  // 50 ms hold a handful, and fewer on a loaded machine.
  probe::pump_for(50);
  EXPECT_LT(probe::count("on_tick_1"), 30) << "one pending tick, not thirty";
}

TEST_F(TimerTest, ATimerStopsWithItsWindow) {
  ASSERT_TRUE(probe::pump_until([] { return probe::count("on_tick_2") >= 1; }));
  DestroyWindow(window_handle(probe::main_window));
  // Cleared after the window is gone, so a tick counted below can only have come later.
  probe::clear();
  probe::pump_for(200);
  EXPECT_EQ(probe::count("on_tick_2"), 0);
}

TEST_F(TimerTest, AHandlerThatStopsItsTimerGetsNoSecondTick) {
  period(probe::timer2, 0);
  // The stop happens inside the handler, while its own tick is still being delivered.
  probe::hooks().tick1 = [] { period(probe::timer1, 0); };
  period(probe::timer1, 20);
  ASSERT_TRUE(probe::pump_until([] { return probe::count("on_tick_1") == 1; }));
  probe::pump_for(200);
  EXPECT_EQ(probe::count("on_tick_1"), 1);
}

}  // namespace
