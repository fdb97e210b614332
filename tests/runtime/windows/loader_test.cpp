// The window loader: building a window from its definition, its events,
// painting, messages, closing, property writes and events from other threads.
#include <windows.h>

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/runtime/program_windows.h"
#include "probes.h"

namespace {

using rt::core::window_handle;
using rt::core::window_loaded;
using ::testing::ElementsAre;
using ::testing::IsSubsetOf;

// The run time is started once for the whole test process, so the windows, the log and the hooks
// are shared by the tests. Resetting on both sides keeps a failed test from leaving a window or a
// hook to the next one.
class Loader : public ::testing::Test {
 protected:
  void SetUp() override { probe::reset(); }
  void TearDown() override { probe::reset(); }
};

// Only the entries that tell the build's order.
std::vector<std::string> build_steps() {
  std::vector<std::string> out;
  // rfind with position 0 only matches at the start, so this is a prefix test: "paint 17",
  // "paint-seen" and "set 18 9 -1 5" are dropped, "create 17" and "on_sized" stay.
  for (const std::string& s : probe::names())
    if (s.rfind("paint", 0) != 0 && s.rfind("set", 0) != 0) out.push_back(s);
  return out;
}

TEST_F(Loader, BuildsControlsInOrderThenRaisesCreationMovedSizedAndShows) {
  // Both flags start at the value the test rejects, so a creation handler that never ran fails it
  // too.
  bool visible_in_handler = true, write_taken = false;
  probe::hooks().created = [&] {
    visible_in_handler = IsWindowVisible(window_handle(probe::main_window));
    // The controls exist when the creation event runs.
    rt::set_unit_property(probe::main_window, probe::low, 9, -1, rt::ValueCell::of_int(5));
    // The log entry reads control, property, element, value. Counting it inside the handler proves
    // that the write arrived before the window was shown.
    write_taken = probe::count("set 18 9 -1 5") == 1;
  };
  ASSERT_TRUE(rt::OpenWindow(probe::main_window, std::nullopt, false));
  // All four controls are created before the first of them is told that the window is built, so a
  // control may rely on its siblings in window_built.
  EXPECT_THAT(build_steps(), ElementsAre("create 17", "create 18", "create 19", "create 20",
                                         "built 17", "built 18", "built 19", "built 20",
                                         "on_created", "on_moved", "on_sized"));
  EXPECT_FALSE(visible_in_handler) << "shown only after the creation handler";
  EXPECT_TRUE(write_taken);
  // Each probe raises event 1 from window_built, and for control 17 that event has a handler, so a
  // count of zero means the event was discarded, not merely unbound.
  EXPECT_EQ(probe::count("on_probe_event"), 0) << "events raised while building are dropped";
  EXPECT_TRUE(IsWindowVisible(window_handle(probe::main_window)));
}

TEST_F(Loader, CentresTheOuterRectangleOnThePrimaryScreenWhenTheFrameTakesOver) {
  ASSERT_TRUE(rt::OpenWindow(probe::main_window, std::nullopt, false));
  HWND hwnd = window_handle(probe::main_window);
  RECT r;
  GetWindowRect(hwnd, &r);
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_EQ(r.left, (sw - 447) / 2);
  EXPECT_EQ(r.top, (sh - 111) / 2);
  EXPECT_EQ(r.right - r.left, 447);
  EXPECT_EQ(r.bottom - r.top, 111);
  RECT client;
  GetClientRect(hwnd, &client);
  // A client rectangle starts at 0,0, so right and bottom are its size. It equals the outer size
  // because the frame control leaves no non-client area.
  EXPECT_EQ(client.right, 447);
  EXPECT_EQ(client.bottom, 111);
  EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION, 0);
}

TEST_F(Loader, CentringDividesAsWholeNumbersTowardZero) {
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  struct Case {
    int w, h;
  };
  // The sizes larger than the screen give negative differences: sw + 3 gives -3 / 2 = -1 and sh +
  // 5 gives -5 / 2 = -2, where rounding down would give -2 and -3.
  for (Case c : {Case{447, 111}, Case{391, 90}, Case{sw + 3, sh + 5}, Case{1, 1}}) {
    const POINT p = rt::core::centred_position(c.w, c.h);
    EXPECT_EQ(p.x, (sw - c.w) / 2) << c.w;
    EXPECT_EQ(p.y, (sh - c.h) / 2) << c.h;
  }
  // Fixed results for one common screen size, independent of the formula repeated above: (1920 -
  // 447) / 2 = 736 and (1080 - 111) / 2 = 484, both with the half dropped.
  if (sw == 1920 && sh == 1080) {
    EXPECT_EQ(rt::core::centred_position(447, 111).x, 736);
    EXPECT_EQ(rt::core::centred_position(447, 111).y, 484);
    EXPECT_EQ(rt::core::centred_position(391, 90).x, 764);
    EXPECT_EQ(rt::core::centred_position(391, 90).y, 495);
  }
}

TEST_F(Loader, AStoredStartPositionIsUsedAsItIs) {
  ASSERT_TRUE(rt::OpenWindow(probe::stored_window, std::nullopt, false));
  HWND hwnd = window_handle(probe::stored_window);
  RECT r;
  GetWindowRect(hwnd, &r);
  // GetWindowRect answers in screen coordinates, so 50 and 60 are compared without any centring or
  // offset.
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 60);
  EXPECT_FALSE(IsWindowVisible(hwnd)) << "its definition keeps it hidden";
}

TEST_F(Loader, OpeningALoadedWindowRestoresItWithoutASecondCreation) {
  ASSERT_TRUE(rt::OpenWindow(probe::main_window, std::nullopt, false));
  HWND hwnd = window_handle(probe::main_window);
  ShowWindow(hwnd, SW_MINIMIZE);
  // Without this check the later one could pass on a window that had never been minimized.
  ASSERT_TRUE(IsIconic(hwnd));
  EXPECT_TRUE(rt::OpenWindow(probe::main_window, std::nullopt, false));
  EXPECT_FALSE(IsIconic(hwnd));
  // The same handle, one creation event and one "create 17" together show that the window was
  // reused, not closed and built again.
  EXPECT_EQ(window_handle(probe::main_window), hwnd);
  EXPECT_EQ(probe::count("on_created"), 1);
  EXPECT_EQ(probe::count("create 17"), 1);
}

TEST_F(Loader, FailsWhenItCannot) {
  EXPECT_FALSE(rt::OpenWindow(0xBAD, std::nullopt, false)) << "no definition";
  EXPECT_FALSE(rt::OpenWindow(probe::second_window, probe::main_window, false))
      << "owner not loaded";
  EXPECT_FALSE(window_loaded(probe::second_window));
  EXPECT_FALSE(rt::OpenWindow(probe::failing_window, std::nullopt, false)) << "a control fails";
  EXPECT_FALSE(window_loaded(probe::failing_window));
  EXPECT_EQ(probe::count("on_created"), 0);
  // Control 49 was already made when the failing control's factory returned null. Its destructor
  // must run once, although the window never counted as loaded.
  EXPECT_EQ(probe::count("destroy 49"), 1) << "the controls made so far go with the window";
}

TEST_F(Loader, AnUnknownControlTypeIsInert) {
  ASSERT_TRUE(rt::OpenWindow(probe::unknown_window, std::nullopt, false));
  // No probe stands behind this control, so nothing is logged. The test is that the write returns
  // and leaves the window loaded.
  rt::set_unit_property(probe::unknown_window, probe::unknown_control, 8, -1,
                        rt::ValueCell::of_int(3));
  EXPECT_TRUE(window_loaded(probe::unknown_window));
}

TEST_F(Loader, AWindowClosedByItsCreationHandlerIsNeitherMovedNorShown) {
  // The handler destroys the window while OpenWindow is still running. The call still reports
  // success, so true does not promise that the window is loaded afterwards.
  EXPECT_TRUE(rt::OpenWindow(probe::closing_window, std::nullopt, false));
  EXPECT_FALSE(window_loaded(probe::closing_window));
  // The whole log is compared, so a later on_moved, on_sized or paint entry would fail the test.
  EXPECT_THAT(probe::names(), ElementsAre("on_close_self"));
}

TEST_F(Loader, PaintsEveryVisibleControlInLayerOrderThroughOneBackBuffer) {
  ASSERT_TRUE(rt::OpenWindow(probe::main_window, std::nullopt, false));
  HWND hwnd = window_handle(probe::main_window);
  // Opening the window may already have painted it. Clearing the log also removes the "paint-seen"
  // entry, which lets the next paint record its device context again.
  probe::clear();
  probe::paint_seen() = {};
  // RDW_UPDATENOW has WM_PAINT handled before the call returns, so the log can be read without
  // pumping messages.
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  std::vector<std::string> paints;
  for (const std::string& s : probe::names())
    if (s.rfind("paint ", 0) == 0) paints.push_back(s);
  // The frame (layer 0) first, then layer 1 in definition order, then layer
  // 2; the hidden control not at all.
  EXPECT_THAT(paints, ElementsAre("paint 19", "paint 18", "paint 17"));
  EXPECT_TRUE(probe::paint_seen().memory_dc);
  EXPECT_EQ(probe::paint_seen().bitmap.cx, 447);
  EXPECT_EQ(probe::paint_seen().bitmap.cy, 111);
  // The pixel is read before the first control has drawn, so it shows the background the loader
  // filled in.
  EXPECT_EQ(probe::paint_seen().first_pixel, GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(probe::count("erase offered"), 0);
  EXPECT_NE(SendMessageW(hwnd, WM_ERASEBKGND, 0, 0), 0) << "nothing to erase";
}

TEST_F(Loader, OffersMessagesTopmostFirstUntilOneTakesIt) {
  ASSERT_TRUE(rt::OpenWindow(probe::main_window, std::nullopt, false));
  HWND hwnd = window_handle(probe::main_window);
  probe::clear();
  SendMessageW(hwnd, probe::kOffered, 0, 0);
  // This is the paint order backwards: layer 2, then layer 1 with the last defined first, then the
  // frame. Control 20 is hidden and not painted, yet it is offered the message.
  EXPECT_THAT(probe::names(), ElementsAre("offer 17", "offer 20", "offer 18", "offer 19"));
  probe::clear();
  // Control 18 takes the message and sets the result to 77. SendMessage returns that value, and
  // the frame, 19, is no longer asked.
  EXPECT_EQ(SendMessageW(hwnd, probe::kHandledByLow, 0, 0), 77);
  EXPECT_THAT(probe::names(), ElementsAre("offer 17", "offer 20", "offer 18"));
}

TEST_F(Loader, EscClosesOnlyItsWindowWithItsControls) {
  ASSERT_TRUE(rt::OpenWindow(probe::main_window, std::nullopt, false));
  ASSERT_TRUE(rt::OpenWindow(probe::second_window, std::nullopt, false));
  HWND second = window_handle(probe::second_window);
  PostMessageW(second, WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(probe::pump_until([] { return !window_loaded(probe::second_window); }));
  EXPECT_FALSE(IsWindow(second));
  // Control 33 belongs to the second window and 17 to the main one, so the two counts show that
  // only the closed window lost its controls.
  EXPECT_EQ(probe::count("destroy 33"), 1);
  EXPECT_TRUE(window_loaded(probe::main_window));
  EXPECT_EQ(probe::count("destroy 17"), 0);
}

TEST_F(Loader, EscIsAnOrdinaryKeyWhereTheWindowSaysSo) {
  ASSERT_TRUE(rt::OpenWindow(probe::unknown_window, std::nullopt, false));
  PostMessageW(window_handle(probe::unknown_window), WM_KEYDOWN, VK_ESCAPE, 0);
  // There is no condition to wait for when nothing should happen, so the test allows a fixed time
  // in which a wrong close would show.
  probe::pump_for(100);
  EXPECT_TRUE(window_loaded(probe::unknown_window));
}

TEST_F(Loader, TheSystemsCloseCommandClosesTheWindow) {
  ASSERT_TRUE(rt::OpenWindow(probe::main_window, std::nullopt, false));
  HWND hwnd = window_handle(probe::main_window);
  PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(probe::pump_until([] { return !window_loaded(probe::main_window); }));
  for (const char* c : {"destroy 17", "destroy 18", "destroy 19", "destroy 20"})
    EXPECT_EQ(probe::count(c), 1) << c;
}

TEST_F(Loader, PropertyWritesReachTheControl) {
  ASSERT_TRUE(rt::OpenWindow(probe::main_window, std::nullopt, false));
  rt::set_unit_property(probe::main_window, probe::high, 8, -1, rt::ValueCell::of_int(-3));
  rt::set_unit_property(probe::main_window, probe::high, 12, 2, rt::ValueCell::of_int(250));
  // From another thread the write is made on the GUI thread and has been
  // taken when the call returns.
  bool taken = false;
  // The writer waits inside set_unit_property for this thread, so messages must be pumped before
  // the join; joining first would leave both threads waiting for each other.
  std::thread writer([&] {
    rt::set_unit_property(probe::main_window, probe::low, 8, -1, rt::ValueCell::of_int(57));
    taken = probe::count("set 18 8 -1 57") == 1;
  });
  probe::pump_until([&] { return probe::count("set 18 8 -1 57") == 1; });
  writer.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(probe::count("set 17 8 -1 -3"), 1);
  EXPECT_EQ(probe::count("set 17 12 2 250"), 1);
  // Covers the whole log, from creation to the write made by the other thread: every control call
  // ran on the test's own thread.
  for (const probe::Entry& e : probe::log()) EXPECT_EQ(e.thread, GetCurrentThreadId()) << e.what;
}

TEST_F(Loader, EventsFromAnotherThreadRunOnTheGuiThread) {
  ASSERT_TRUE(rt::OpenWindow(probe::main_window, std::nullopt, false));
  probe::clear();
  // The thread is joined before any message is pumped, so raising an event must not wait for its
  // handler, unlike a property write.
  std::thread([] {
    rt::raise_control_event(probe::main_window, probe::high, 1);  // bound
    rt::raise_control_event(probe::main_window, probe::low, 1);   // not bound
    rt::raise_control_event(0xBAD, probe::high, 1);               // no window
  }).join();
  ASSERT_TRUE(probe::pump_until([] { return probe::count("on_probe_event") == 1; }));
  // Leaves time for a second, unwanted event: of the three raised, only the first has both a
  // loaded window and a handler.
  probe::pump_for(50);
  ASSERT_EQ(probe::count("on_probe_event"), 1);
  EXPECT_EQ(probe::log()[0].thread, GetCurrentThreadId());
}

TEST_F(Loader, AnEventForAWindowThatClosedMeanwhileIsDropped) {
  ASSERT_TRUE(rt::OpenWindow(probe::main_window, std::nullopt, false));
  // The join makes sure that the event has been raised before the window is destroyed; it can only
  // be delivered by the pumping that follows.
  std::thread([] { rt::raise_control_event(probe::main_window, probe::high, 1); }).join();
  DestroyWindow(window_handle(probe::main_window));
  probe::pump_for(100);
  EXPECT_EQ(probe::count("on_probe_event"), 0);
}

TEST_F(Loader, AModalWindowDisablesTheOthersUntilItCloses) {
  ASSERT_TRUE(rt::OpenWindow(probe::main_window, std::nullopt, false));
  HWND main = window_handle(probe::main_window);
  bool main_enabled_meanwhile = true;
  // The modal OpenWindow does not return while the window is open, so the test acts from inside
  // it: the creation hook starts a 30 ms timer, and its tick looks at the main window.
  probe::hooks().second_created = [] {
    rt::set_unit_property(probe::second_window, probe::second_timer, 8, -1,
                          rt::ValueCell::of_int(30));
  };
  probe::hooks().second_tick = [&] {
    main_enabled_meanwhile = IsWindowEnabled(main);
    // Posted, not sent, so that the tick handler finishes before the window closes. Without this
    // close the OpenWindow below would not come back.
    PostMessageW(window_handle(probe::second_window), WM_CLOSE, 0, 0);
  };
  EXPECT_TRUE(rt::OpenWindow(probe::second_window, probe::main_window, true));
  // The call came back only once the modal window had closed.
  EXPECT_FALSE(window_loaded(probe::second_window));
  EXPECT_EQ(probe::count("on_second_tick"), 1);
  EXPECT_FALSE(main_enabled_meanwhile);
  EXPECT_TRUE(IsWindowEnabled(main));
}

}  // namespace
