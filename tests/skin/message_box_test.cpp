// The skinned message box under Wine, called on a thread of its own as the
// finishing sequence does while this thread keeps its windows' messages
// flowing. Its boxes carry titles of their own, so that nothing that looks for
// the program's "恭喜" box on the desktop finds them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/skin/controls.h"
#include "platform/skin/draw.h"
#include "platform/skin/skin.h"
#include "platform/text.h"
#include "tests/skin/host.h"

namespace {

using skintest::TestWindow;

// gtest runs SetUp once before the first test, so the skin library is started before any box
// opens.
class KitEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { skin::library().start(); }
};
// Registration happens while statics are initialised, ahead of the test run. gtest takes ownership
// of the object, so nothing here deletes it.
const auto* const kit_environment = ::testing::AddGlobalTestEnvironment(new KitEnvironment);

constexpr char kTitle[] = "盒子测试";

POINT centre(RECT r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Runs a box on a thread of its own, as the finishing sequence does, while
// this thread keeps its window's messages flowing.
class BoxOnAnotherThread {
 public:
  // The thread starts in the body because done_, thread_id_ and result_ are declared after thread_
  // and must be initialised before the lambda uses them. Title and button texts are held as
  // pointers and must outlive the box; literals do.
  explicit BoxOnAnotherThread(std::vector<const char*> buttons, const char* title = kTitle)
      : buttons_(std::move(buttons)), title_(title) {
    thread_ = std::thread([this] {
      // Published before the box opens, so that window() can limit its search to this thread.
      thread_id_ = GetCurrentThreadId();
      skin::MessageBoxArgs args;
      args.title = title_;
      args.text = "更新成功！确定后返回程序！";
      args.buttons = buttons_;
      result_ = skin::skin_message_box(args);
      // Set after result_: whoever sees the atomic flag as true also sees the finished result.
      done_ = true;
    });
  }
  // Covers a test that leaves early on a failed ASSERT. The box is closed and the thread joined,
  // since destroying a joinable std::thread ends the process.
  ~BoxOnAnotherThread() {
    if (thread_.joinable()) {
      if (HWND box = window()) PostMessageW(box, WM_CLOSE, 0, 0);
      pump_until([&] { return done_.load(); });
      thread_.join();
    }
  }
  // The box of this object's thread (other test processes may show theirs).
  HWND window() const {
    struct {
      HWND hwnd = nullptr;
    } found;
    const DWORD tid = thread_id_.load();
    // Zero means the worker has not started yet.
    if (!tid) return nullptr;
    EnumThreadWindows(tid, &BoxOnAnotherThread::is_box, reinterpret_cast<LPARAM>(&found.hwnd));
    return found.hwnd;
  }
  // Existing is not enough: the box must also be visible before a test posts input to it. Returns
  // null after the time limit, hence the ASSERT_NE in the callers.
  HWND wait_window() {
    HWND found = nullptr;
    pump_until([&] { return (found = window()) && IsWindowVisible(found); });
    return found;
  }
  // Joins before reading result_, so the worker has ended by the time a test looks at the windows
  // again.
  int32_t wait_result() {
    EXPECT_TRUE(pump_until([&] { return done_.load(); })) << "the box did not close";
    if (thread_.joinable()) thread_.join();
    return result_;
  }
  // Returns true as soon as ready() holds and false once 20 seconds have passed without it.
  template <class F>
  static bool pump_until(F ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      skintest::pump();
      // Wakes on a message or after 10 ms. The timeout is needed because done_ and the box's
      // visibility can change without a message reaching this thread.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
  }

 private:
  static BOOL CALLBACK is_box(HWND hwnd, LPARAM lp) {
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    // Matching the class skips other top-level windows the thread may own. TRUE continues the
    // enumeration, and FALSE below stops it at the first match.
    if (wcscmp(cls, L"VrntSkinMessageBox") != 0) return TRUE;
    *reinterpret_cast<HWND*>(lp) = hwnd;
    return FALSE;
  }

  std::vector<const char*> buttons_;
  const char* title_;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::atomic<DWORD> thread_id_{0};
  // No button has this number, so a result that was never stored stands out.
  int32_t result_ = -100;
};

TEST(SkinMessageBox, TopmostCentredTitledAndDisablesTheOtherWindowsWhileOpen) {
  TestWindow app(300, 200, L"app");
  TestWindow hidden(100, 100, L"hidden app window");
  ShowWindow(app.hwnd(), SW_SHOWNOACTIVATE);
  ASSERT_TRUE(IsWindowEnabled(app.hwnd()));

  BoxOnAnotherThread box({"确定"});
  HWND w = box.wait_window();
  ASSERT_NE(w, nullptr);
  wchar_t title[64] = {};
  GetWindowTextW(w, title, 64);
  EXPECT_EQ(std::wstring(title), platform::to_wide(kTitle));
  EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetWindow(w, GW_OWNER), nullptr);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
  EXPECT_FALSE(IsWindowEnabled(app.hwnd()));
  EXPECT_FALSE(IsWindowEnabled(hidden.hwnd()));
  EXPECT_TRUE(IsWindowEnabled(w));

  PostMessageW(w, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(box.wait_result(), 1);
  EXPECT_TRUE(IsWindowEnabled(app.hwnd()));
  EXPECT_TRUE(IsWindowEnabled(hidden.hwnd()));
  EXPECT_EQ(box.window(), nullptr);
}

TEST(SkinMessageBox, AWindowDisabledBeforeStaysDisabledAfter) {
  TestWindow app(300, 200, L"app");
  // The box has to restore the state it found, not simply enable each window when it closes.
  EnableWindow(app.hwnd(), FALSE);
  BoxOnAnotherThread box({"确定"});
  HWND w = box.wait_window();
  ASSERT_NE(w, nullptr);
  PostMessageW(w, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(box.wait_result(), 1);
  EXPECT_FALSE(IsWindowEnabled(app.hwnd()));
}

TEST(SkinMessageBox, EachWayOfClosingGivesItsButtonNumber) {
  enum Way { kReturn, kEscape, kCloseButton, kCloseCommand, kClickSecond };
  struct Case {
    const char* what;
    std::vector<const char*> buttons;
    Way way;
    int32_t expected;
  };
  const Case cases[] = {
      {"Return presses the default button", {"确定"}, kReturn, 1},
      {"the caption's close button counts as its button", {"确定"}, kCloseButton, 1},
      {"Esc counts as its button", {"确定"}, kEscape, 1},
      {"Alt+F4's close command counts as its button", {"确定"}, kCloseCommand, 1},
      {"no buttons given: one 确定", {}, kReturn, 1},
      {"Return with two: the first", {"是", "否"}, kReturn, 1},
      {"closed with two: the last", {"是", "否"}, kCloseButton, 2},
      {"a click on the second", {"是", "否"}, kClickSecond, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoxOnAnotherThread box(c.buttons);
    HWND w = box.wait_window();
    ASSERT_NE(w, nullptr);
    RECT rc;
    GetClientRect(w, &rc);
    auto click = [&](int x, int y) {
      PostMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
      PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
      PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    };
    switch (c.way) {
      case kReturn:
        PostMessageW(w, WM_KEYDOWN, VK_RETURN, 0);
        break;
      case kEscape:
        PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
        break;
      case kCloseCommand:
        PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
      case kCloseButton: {
        // the frame's only caption button, flush right in the caption bar
        const int left = rc.right - skin::kCaptionButtonRightInset - skin::kCaptionButtonSize;
        const POINT p = centre(RECT{left, skin::kCaptionButtonTop, left + skin::kCaptionButtonSize,
                                    skin::kCaptionButtonTop + skin::kCaptionButtonSize});
        click(p.x, p.y);
        break;
      }
      case kClickSecond:
        // two buttons centred in the bottom row: the second right of centre
        click(rc.right / 2 + 40, rc.bottom - 16 - 13);
        break;
    }
    EXPECT_EQ(box.wait_result(), c.expected);
  }
}

}  // namespace
