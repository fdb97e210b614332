// The skin kit's controls rendered off-screen under Wine: pixel facts of the
// frame, the caption buttons, the label and the progress bar, and the frame's
// behaviour on its window.
#include <gtest/gtest.h>

#include "platform/skin/controls.h"
#include "platform/skin/skin.h"
#include "tests/skin/host.h"

namespace {

using nlohmann::json;
using skintest::Pixels;
using skintest::TestWindow;

// gtest runs SetUp once before the first test, so the skin library is started before any control
// is created.
class KitEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { skin::library().start(); }
};
// Created during static initialisation and handed to gtest, which owns and deletes it.
const auto* const kit_environment = ::testing::AddGlobalTestEnvironment(new KitEnvironment);

// ---- stored values as the window definitions hold them ----------------------

// Texts in window definitions are UTF-8 (narrow literals here are the
// program's ANSI texts, code page 936).
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

json font_value(const std::string& face = U8(u8"宋体"), int effect = 6) {
  return {{"face", face},
          {"size", 12},
          {"style", 0},
          {"text_alpha", 254},
          {"effect", effect},
          {"effect_param", 196612},
          {"effect_color", 16777215},
          {"effect_alpha", 235}};
}

// Derives three image names from the stem: "BTN_CLOSE" gives BTN_CLOSE_0 to BTN_CLOSE_2. Kind -1
// is close, -2 maximise and -3 minimise; maximise alone carries a second set, for its look while
// the window is maximised.
json button(int kind, const char* stem) {
  json b = {{"category", U8(u8"控制按钮")}, {"kind", kind}};
  std::string s = stem;
  b["images"] = {s + "_0", s + "_1", s + "_2"};
  if (kind == -2) b["restore_images"] = {"BTN_RESTORE_0", "BTN_RESTORE_1", "BTN_RESTORE_2"};
  return b;
}

// json::array is spelled out because bare braces around a single json value may copy that value
// instead of making a one-element array.
json notice_buttons() { return json::array({button(-1, "BTN_CLOSE")}); }
json progress_buttons() {
  // Listed from left to right, so index 0 is minimise, 1 maximise and 2 close; caption_button uses
  // the same numbering.
  return json::array({button(-3, "BTN_MIN"), button(-2, "BTN_MAX"), button(-1, "BTN_CLOSE")});
}

rt::ControlDef frame_def(const std::string& caption, json buttons, bool icon = true) {
  rt::ControlDef def;
  def.type = "WindowEx";
  def.width = def.height = 48;
  def.props = {{"8", 3},        {"9", "0x96808080"}, {"10", "0x8CFFFFFF"},
               {"14", buttons}, {"15", true},        {"16", true},
               {"22", false},   {"23", 255},         {"24", font_value()},
               {"25", 0},       {"26", true},        {"33", caption}};
  if (icon) def.props["32"] = {{"image", "CAPTION_ICON"}};
  return def;
}

rt::ControlDef label_def(const std::string& text, int align, bool wrap, RECT box,
                         json font = font_value()) {
  rt::ControlDef def;
  def.type = "LabelEx";
  def.left = box.left;
  def.top = box.top;
  def.width = box.right - box.left;
  def.height = box.bottom - box.top;
  def.props = {{"8", text},        {"9", align}, {"10", wrap}, {"11", 0},  {"12", font},
               {"13", 0x00808000}, {"14", 0},    {"15", true}, {"16", 255}};
  return def;
}

// No properties are set, so the bar starts at its built-in position. filled_pixels and the last
// test repeat this box as numbers (x 23 to 366, y 45 to 68) and must change with it.
rt::ControlDef bar_def() {
  rt::ControlDef def;
  def.type = "ProgressbarEx";
  def.left = 23;
  def.top = 45;
  def.width = 344;
  def.height = 24;
  return def;
}

// ---- pixel helpers ------------------------------------------------------------

struct Bounds {
  // The extreme start values let the first add() set all four edges. Until then width() and
  // height() have no meaning, so callers check empty() first.
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;  // inclusive
  int count = 0;
  bool empty() const { return count == 0; }
  // Both edges are inclusive: columns 5 to 20 are 16 wide.
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  void add(int x, int y) {
    left = std::min(left, x), top = std::min(top, y);
    right = std::max(right, x), bottom = std::max(bottom, y);
    ++count;
  }
};

// Returns the box around the pixels that differ and their number. Two windows that differ in one
// element thus isolate what that element paints. The loops follow a's size, so b must be at least
// as large.
Bounds differences(const Pixels& a, const Pixels& b) {
  Bounds d;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.at(x, y) != b.at(x, y)) d.add(x, y);
  return d;
}

// Copies the area row by row, so that two looks compare with == wherever they stand. Pixels::at
// has no bounds check, so the rectangle must lie inside the image.
std::vector<uint32_t> crop(const Pixels& p, RECT r) {
  std::vector<uint32_t> out;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) out.push_back(p.at(x, y));
  return out;
}

// Ranges from 0 for black to 765 for white.
int brightness(uint32_t c) { return skintest::red(c) + skintest::green(c) + skintest::blue(c); }

// The caption buttons stand flush right in the caption bar, right to left
// from the last one.
RECT caption_button(int width, int count, int i) {
  // The last button ends at the right inset and each lower index lies one button width further
  // left. With three buttons, index 0 starts three widths before the inset.
  const int left = width - skin::kCaptionButtonRightInset - (count - i) * skin::kCaptionButtonSize;
  return RECT{left, skin::kCaptionButtonTop, left + skin::kCaptionButtonSize,
              skin::kCaptionButtonTop + skin::kCaptionButtonSize};
}
POINT centre(RECT r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// ---- the frame ------------------------------------------------------------------

TEST(WindowEx, TakesOverTheWindowKeepingItsOuterSize) {
  for (auto [w, h] : {std::pair{447, 111}, std::pair{391, 90}}) {
    TestWindow win(w, h);
    RECT before;
    GetWindowRect(win.hwnd(), &before);
    win.add(skin::create_window_ex, frame_def(U8(u8"标题"), notice_buttons()), 0);

    const LONG style = GetWindowLongW(win.hwnd(), GWL_STYLE);
    // The window was created with a caption and border, so zero here means the control removed
    // them.
    EXPECT_EQ(style & (WS_CAPTION | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME), 0);
    RECT outer, client;
    GetWindowRect(win.hwnd(), &outer);
    GetClientRect(win.hwnd(), &client);
    EXPECT_EQ(outer.right - outer.left, w);
    EXPECT_EQ(outer.bottom - outer.top, h);
    EXPECT_EQ(outer.left, before.left);
    // A client rectangle starts at 0, so its right edge is its width.
    EXPECT_EQ(client.right, w) << "the whole outer rectangle is client area";
    EXPECT_EQ(client.bottom, h);

    // The outline: rounded corners cut off, the rest of the rectangle kept.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    // GetWindowRgn copies into a region that must already exist, hence the empty one above. It
    // returns ERROR when the window has no region, and the point checks would then mean nothing.
    ASSERT_NE(GetWindowRgn(win.hwnd(), rgn), ERROR);
    EXPECT_FALSE(PtInRegion(rgn, 0, 0));
    // The last pixel of a w by h window is w - 1, h - 1.
    EXPECT_FALSE(PtInRegion(rgn, w - 1, h - 1));
    EXPECT_TRUE(PtInRegion(rgn, w / 2, 0));
    EXPECT_TRUE(PtInRegion(rgn, 0, h / 2));
    EXPECT_TRUE(PtInRegion(rgn, w - 1, h / 2));
    EXPECT_TRUE(PtInRegion(rgn, w / 2, h - 1));
    DeleteObject(rgn);
  }
}

TEST(WindowEx, PaintsTheBorderLines) {
  TestWindow win(447, 111);
  win.add(skin::create_window_ex, frame_def("", notice_buttons()), 0);
  const Pixels p = win.render();
  // Along the left edge, halfway down: the grey outer line, the whitish inner
  // line, then the body.
  const uint32_t outer = p.at(0, 70), inner = p.at(1, 70), body = p.at(5, 70);
  // Only the order of brightness is checked, not exact colours.
  EXPECT_LT(brightness(outer), brightness(body)) << std::hex << outer << " " << body;
  EXPECT_GT(brightness(inner), brightness(outer));
  EXPECT_NE(body, GetSysColor(COLOR_BTNFACE)) << "the frame paints the whole window";
}

TEST(WindowEx, CaptionIconCovers16By16Pixels) {
  // The two windows differ in the icon alone, so each pixel that differs belongs to it.
  TestWindow with(447, 111), without(447, 111);
  with.add(skin::create_window_ex, frame_def("", notice_buttons(), true), 0);
  without.add(skin::create_window_ex, frame_def("", notice_buttons(), false), 0);
  const Pixels a = with.render(), b = without.render();
  const Bounds d = differences(a, b);
  ASSERT_FALSE(d.empty()) << "no icon drawn";
  EXPECT_EQ(d.width(), 16);
  EXPECT_EQ(d.height(), 16);
  EXPECT_LT(d.left, 20) << "at the left end of the caption bar";
  EXPECT_LT(d.bottom, skin::kCaptionHeight);
  // 16 x 16 = 256. The bounding box alone would also fit an icon with holes in it.
  EXPECT_EQ(d.count, 256) << "every pixel of the 16 x 16 square is the icon's";
}

TEST(WindowEx, CaptionTextIsDrawnAfterTheIconInBlackWithAHalo) {
  TestWindow with(447, 111), without(447, 111);
  with.add(skin::create_window_ex, frame_def(U8(u8"《Voranto》升级程序"), notice_buttons()), 0);
  without.add(skin::create_window_ex, frame_def("", notice_buttons()), 0);
  const Pixels a = with.render(), b = without.render();
  const Bounds d = differences(a, b);
  ASSERT_FALSE(d.empty());
  // The halo reaches left of the strokes too, and even that must stay clear of the icon.
  EXPECT_GE(d.left, skin::kCaptionIconLeft + skin::kCaptionIconSize);
  EXPECT_LT(d.bottom, skin::kCaptionHeight);
  int dark = 0, lighter = 0;
  for (int y = d.top; y <= d.bottom; ++y)
    for (int x = d.left; x <= d.right; ++x) {
      // 150 of 765 is dark enough to leave out the bar and the halo. The margin of 6 on the next
      // line ignores tiny blending differences.
      if (brightness(a.at(x, y)) < 150) ++dark;
      if (brightness(a.at(x, y)) > brightness(b.at(x, y)) + 6) ++lighter;
    }
  EXPECT_GT(dark, 40) << "black strokes";
  EXPECT_GT(lighter, 40) << "the white halo around them";
}

TEST(WindowEx, BothWindowsCloseButtonsAreDrawnAlike) {
  TestWindow notice(447, 111), progress(391, 90);
  notice.add(skin::create_window_ex, frame_def(U8(u8"《Voranto》升级程序"), notice_buttons()), 0);
  progress.add(skin::create_window_ex,
               frame_def(U8(u8"《Voranto》正在升级中……"), progress_buttons()), 0);
  const Pixels a = notice.render(), b = progress.render();
  const RECT ra = caption_button(447, 1, 0), rb = caption_button(391, 3, 2);
  EXPECT_EQ(crop(a, ra), crop(b, rb));
  // and the button really is there: it differs from the bar beside it
  const RECT beside{ra.left - 30, ra.top, ra.left, ra.bottom};
  EXPECT_NE(crop(a, ra), crop(a, beside));
}

// Walks each button through rest, hover, press, drag off, drag back and release elsewhere,
// comparing crops of the same rectangle. The mouse messages are sent straight to the window, so
// the real pointer plays no part.
TEST(WindowEx, EachButtonChangesLookUnderTheMouseAndWhenPressed) {
  TestWindow win(391, 90);
  win.add(skin::create_window_ex, frame_def("", progress_buttons()), 0);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const RECT r = caption_button(391, 3, i);
    const POINT c = centre(r);
    const auto rest = crop(win.render(), r);
    win.mouse(WM_MOUSEMOVE, c.x, c.y);
    const auto hot = crop(win.render(), r);
    EXPECT_NE(hot, rest);
    win.mouse(WM_LBUTTONDOWN, c.x, c.y, MK_LBUTTON);
    const auto pressed = crop(win.render(), r);
    EXPECT_NE(pressed, hot);
    EXPECT_NE(pressed, rest);
    // dragged off the button it no longer shows pressed; back on, it does
    win.mouse(WM_MOUSEMOVE, c.x, 70, MK_LBUTTON);
    // Off the button the look is rest, not hover, although the press is still held.
    EXPECT_EQ(crop(win.render(), r), rest);
    win.mouse(WM_MOUSEMOVE, c.x, c.y, MK_LBUTTON);
    EXPECT_EQ(crop(win.render(), r), pressed);
    // released away from it: no action, and the look goes back to rest
    win.mouse(WM_LBUTTONUP, c.x, 70);
    EXPECT_EQ(crop(win.render(), r), rest);
    // A plain move after the release shows that no pressed state was left behind.
    win.mouse(WM_MOUSEMOVE, c.x, 70);
    EXPECT_EQ(crop(win.render(), r), rest);
  }
  // A close request may be posted rather than sent. Emptying the queue first makes the count below
  // include it.
  skintest::pump();
  EXPECT_EQ(win.close_requests, 0);
  EXPECT_FALSE(IsZoomed(win.hwnd()));
  EXPECT_FALSE(IsIconic(win.hwnd()));
}

TEST(WindowEx, CloseActsOnReleaseOverTheSameButtonAndShowsItUnderTheMouse) {
  TestWindow win(391, 90);
  win.add(skin::create_window_ex, frame_def("", progress_buttons()), 0);
  const RECT close = caption_button(391, 3, 2), max = caption_button(391, 3, 1);
  const POINT c = centre(close), m = centre(max);

  // pressed on close, released on maximise: neither acts
  win.mouse(WM_LBUTTONDOWN, c.x, c.y, MK_LBUTTON);
  // Acting takes press and release on the same button, so sliding from close to maximise must
  // trigger neither.
  win.mouse(WM_LBUTTONUP, m.x, m.y);
  skintest::pump();
  EXPECT_EQ(win.close_requests, 0);
  EXPECT_FALSE(IsZoomed(win.hwnd()));

  win.mouse(WM_MOUSEMOVE, c.x, c.y);
  const auto hot = crop(win.render(), close);
  win.mouse(WM_LBUTTONDOWN, c.x, c.y, MK_LBUTTON);
  EXPECT_EQ(win.close_requests, 0) << "pressing alone does nothing";
  win.mouse(WM_LBUTTONUP, c.x, c.y);
  // The pointer is still over the button, so it returns to the hover look and not to rest. This
  // can be seen because TestWindow counts WM_CLOSE and stays open.
  EXPECT_EQ(crop(win.render(), close), hot);
  skintest::pump();
  EXPECT_EQ(win.close_requests, 1);
}

TEST(WindowEx, MaximiseTogglesAndShowsItsRestoreLookWhileMaximised) {
  TestWindow win(391, 90);
  win.add(skin::create_window_ex, frame_def("", progress_buttons()), 0);
  const RECT normal_max = caption_button(391, 3, 1);
  const auto normal_look = crop(win.render(), normal_max);

  POINT m = centre(normal_max);
  win.mouse(WM_LBUTTONDOWN, m.x, m.y, MK_LBUTTON);
  win.mouse(WM_LBUTTONUP, m.x, m.y);
  ASSERT_TRUE(IsZoomed(win.hwnd()));
  // Leaving clears the hover look, so that the crops compare resting buttons.
  win.mouse(WM_MOUSELEAVE, 0, 0);
  RECT rc;
  GetClientRect(win.hwnd(), &rc);
  // The buttons sit flush right and move with the wider client area, so their rectangles are
  // computed anew from rc.right. Were the width unchanged, the crops below would prove little.
  ASSERT_GT(rc.right, 391);
  const RECT zoomed_max = caption_button(rc.right, 3, 1);
  const Pixels zoomed = win.render();
  EXPECT_NE(crop(zoomed, zoomed_max), normal_look) << "the restore look";
  // the other buttons keep their looks
  const RECT zoomed_close = caption_button(rc.right, 3, 2);
  // A fresh window that was never maximised supplies the resting look of the close button.
  TestWindow plain(391, 90);
  plain.add(skin::create_window_ex, frame_def("", progress_buttons()), 0);
  EXPECT_EQ(crop(zoomed, zoomed_close), crop(plain.render(), caption_button(391, 3, 2)));

  // The click has to go to the button's new place, as the old centre no longer lies on it.
  m = centre(zoomed_max);
  win.mouse(WM_LBUTTONDOWN, m.x, m.y, MK_LBUTTON);
  win.mouse(WM_LBUTTONUP, m.x, m.y);
  EXPECT_FALSE(IsZoomed(win.hwnd()));
  win.mouse(WM_MOUSELEAVE, 0, 0);
  RECT outer;
  GetWindowRect(win.hwnd(), &outer);
  EXPECT_EQ(outer.right - outer.left, 391);
  // After the toggle back, both the outer width and the button's first look must return.
  EXPECT_EQ(crop(win.render(), normal_max), normal_look);
}

TEST(WindowEx, MinimiseMinimisesTheWindow) {
  TestWindow win(391, 90);
  win.add(skin::create_window_ex, frame_def("", progress_buttons()), 0);
  // Shown without being activated, so the test does not take the focus.
  ShowWindow(win.hwnd(), SW_SHOWNOACTIVATE);
  const POINT p = centre(caption_button(391, 3, 0));
  win.mouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
  win.mouse(WM_LBUTTONUP, p.x, p.y);
  EXPECT_TRUE(IsIconic(win.hwnd()));
  EXPECT_EQ(win.close_requests, 0);
}

TEST(WindowEx, CaptionBarDragsTheWindowOutsideTheButtons) {
  TestWindow win(447, 111);
  win.add(skin::create_window_ex, frame_def(U8(u8"标题"), notice_buttons()), 0);
  RECT wr;
  GetWindowRect(win.hwnd(), &wr);
  // WM_NCHITTEST carries screen coordinates, so the window's origin is added to the point.
  auto hit = [&](int x, int y) {
    return SendMessageW(win.hwnd(), WM_NCHITTEST, 0, MAKELPARAM(wr.left + x, wr.top + y));
  };
  EXPECT_EQ(hit(200, 15), HTCAPTION);
  // Close to the corner the answer is still the caption: no sizing border is left there.
  EXPECT_EQ(hit(3, 3), HTCAPTION);
  const POINT c = centre(caption_button(447, 1, 0));
  // HTCLIENT over a button makes the system deliver ordinary mouse messages there, which the
  // button needs; HTCAPTION would start a drag.
  EXPECT_EQ(hit(c.x, c.y), HTCLIENT);
  EXPECT_EQ(hit(200, 80), HTCLIENT) << "below the caption bar nothing drags";
}

// ---- the label ------------------------------------------------------------------

constexpr RECT kNoticeLabel{24, 40, 24 + 408, 40 + 56};

TEST(LabelEx, OutsideItsTextAndHaloTheBoxIsTheFramesPainting) {
  // The text's own strokes (drawn without glow), the label as it is, and the
  // frame alone.
  TestWindow plain(447, 111), glowing(447, 111), bare(447, 111);
  for (auto* w : {&plain, &glowing, &bare})
    w->add(skin::create_window_ex, frame_def("", notice_buttons()), 0);
  plain.add(skin::create_label_ex,
            label_def(U8(u8"升级"), 4, true, kNoticeLabel, font_value(U8(u8"宋体"), 0)), 1);
  glowing.add(skin::create_label_ex, label_def(U8(u8"升级"), 4, true, kNoticeLabel), 1);
  const Pixels bare_px = bare.render(), glow_px = glowing.render();
  const Bounds ink = differences(plain.render(), bare_px);
  const Bounds d = differences(glow_px, bare_px);
  ASSERT_FALSE(ink.empty());
  ASSERT_FALSE(d.empty());
  // Everything that changed lies inside the box and within the halo's reach
  // (a few times the glow's spread of 4) of the strokes.
  const int reach = 12;
  EXPECT_GE(d.left, std::max<int>(kNoticeLabel.left, ink.left - reach));
  EXPECT_LE(d.right, std::min<int>(kNoticeLabel.right - 1, ink.right + reach));
  EXPECT_GE(d.top, std::max<int>(kNoticeLabel.top, ink.top - reach));
  EXPECT_LE(d.bottom, std::min<int>(kNoticeLabel.bottom - 1, ink.bottom + reach));
  EXPECT_LT(ink.width(), 2 * 12 + 4) << "two glyphs of 12 px";
  const int box_cx = (kNoticeLabel.left + kNoticeLabel.right) / 2;
  EXPECT_NEAR((ink.left + ink.right) / 2, box_cx, 3);
  // teal strokes: green and blue well above red
  int teal = 0;
  for (int y = d.top; y <= d.bottom; ++y)
    for (int x = d.left; x <= d.right; ++x) {
      const uint32_t c = glow_px.at(x, y);
      if (skintest::green(c) > skintest::red(c) + 40 && skintest::blue(c) > skintest::red(c) + 40)
        ++teal;
    }
  EXPECT_GT(teal, 20);
}

TEST(LabelEx, TheGlowLightensAroundTheText) {
  TestWindow glow(447, 111), plain(447, 111);
  for (auto* w : {&glow, &plain})
    w->add(skin::create_window_ex, frame_def("", notice_buttons()), 0);
  glow.add(skin::create_label_ex, label_def(U8(u8"升级程序"), 4, true, kNoticeLabel), 1);
  plain.add(skin::create_label_ex,
            label_def(U8(u8"升级程序"), 4, true, kNoticeLabel, font_value(U8(u8"宋体"), 0)), 1);
  const Pixels a = glow.render(), b = plain.render();
  int lighter = 0;
  for (int y = kNoticeLabel.top; y < kNoticeLabel.bottom; ++y)
    for (int x = kNoticeLabel.left; x < kNoticeLabel.right; ++x)
      if (brightness(a.at(x, y)) > brightness(b.at(x, y)) + 6) ++lighter;
  EXPECT_GT(lighter, 60) << "no halo";
}

TEST(LabelEx, AMissingFaceFallsBackSoTheTextStillShows) {
  TestWindow with(447, 111), bare(447, 111);
  for (auto* w : {&with, &bare}) w->add(skin::create_window_ex, frame_def("", notice_buttons()), 0);
  with.add(skin::create_label_ex,
           label_def(U8(u8"升级"), 4, true, kNoticeLabel, font_value("No Such Face 4711")), 1);
  const Bounds d = differences(with.render(), bare.render());
  EXPECT_GT(d.count, 30);
  // Wider than one 12 px glyph, so more than a single character must have been drawn.
  EXPECT_GT(d.width(), 12);
}

TEST(LabelEx, AlignmentCodePlacesTheText) {
  const RECT box{20, 40, 320, 130};
  for (int code = 0; code < 9; ++code) {
    SCOPED_TRACE(code);
    TestWindow with(340, 150), bare(340, 150);
    for (auto* w : {&with, &bare})
      w->add(skin::create_window_ex, frame_def("", notice_buttons()), 0);
    with.add(skin::create_label_ex, label_def(U8(u8"文字"), code, true, box), 1);
    const Bounds d = differences(with.render(), bare.render());
    ASSERT_FALSE(d.empty());
    const int cx = (d.left + d.right) / 2, cy = (d.top + d.bottom) / 2;
    switch (code / 3) {
      case 0:
        EXPECT_LT(d.left, box.left + 12);
        break;
      case 1:
        EXPECT_NEAR(cx, (box.left + box.right) / 2, 3);
        break;
      case 2:
        EXPECT_GT(d.right, box.right - 12);
        break;
    }
    switch (code % 3) {
      case 0:
        EXPECT_LT(d.top, box.top + 10);
        break;
      case 1:
        EXPECT_NEAR(cy, (box.top + box.bottom) / 2, 3);
        break;
      case 2:
        EXPECT_GT(d.bottom, box.bottom - 10);
        break;
    }
  }
}

TEST(LabelEx, WordWrapBreaksLongLinesOnlyWhenOn) {
  const RECT box{20, 40, 220, 130};
  const std::string text = U8(u8"正在升级中，如果升级失败，请到我们官网直接下载最新版本！");
  Bounds wrapped, single;
  for (bool wrap : {true, false}) {
    TestWindow with(240, 150), bare(240, 150);
    for (auto* w : {&with, &bare})
      w->add(skin::create_window_ex, frame_def("", notice_buttons()), 0);
    with.add(skin::create_label_ex, label_def(text, 0, wrap, box), 1);
    (wrap ? wrapped : single) = differences(with.render(), bare.render());
  }
  EXPECT_GT(wrapped.height(), 20) << "at least two lines";
  EXPECT_LT(single.height(), 18) << "one line";
  EXPECT_LE(wrapped.right, box.right);
}

TEST(LabelEx, CrLfEndsALineLikeLf) {
  const RECT box{20, 40, 220, 130};
  Pixels renders[3];
  const std::string texts[3] = {"A\r\n\r\nB", "A\n\nB", "A\r\rB"};
  for (int i = 0; i < 3; ++i) {
    TestWindow w(240, 150);
    w.add(skin::create_window_ex, frame_def("", notice_buttons()), 0);
    w.add(skin::create_label_ex, label_def(texts[i], 4, true, box), 1);
    renders[i] = w.render();
  }
  EXPECT_TRUE(differences(renders[0], renders[1]).empty()) << "no glyph for the CR";
  EXPECT_TRUE(differences(renders[2], renders[1]).empty()) << "a lone CR ends a line too";

  // An empty line keeps its height: A and B stand a line further apart than
  // without it.
  TestWindow bare(240, 150), two(240, 150);
  for (auto* w : {&bare, &two}) w->add(skin::create_window_ex, frame_def("", notice_buttons()), 0);
  two.add(skin::create_label_ex, label_def("A\r\nB", 4, true, box), 1);
  const Pixels bare_px = bare.render();
  const Bounds with_empty = differences(renders[0], bare_px),
               without = differences(two.render(), bare_px);
  EXPECT_GE(with_empty.height(), without.height() + 10);
}

// ---- the progress bar ---------------------------------------------------------

// Fill pixels along the bar's middle row: the blue of the fill.
int filled_pixels(const Pixels& p) {
  // The bar starts at y 45 and is 24 high, so its middle row is 57.
  const int y = 45 + 12;
  int n = 0;
  for (int x = 23; x < 23 + 344; ++x) {
    const uint32_t c = p.at(x, y);
    // The margin of 80 keeps greyish track and border pixels out of the count.
    if (skintest::blue(c) > skintest::red(c) + 80) ++n;
  }
  return n;
}

TEST(ProgressbarEx, FillsPositionHundredthsOfItsTrack) {
  struct Case {
    const char* what;
    bool write;
    int32_t value;
    int hundredths;
  };
  const Case cases[] = {
      {"before any write", false, 0, 60},
      {"57", true, 57, 57},
      {"-3 stores 0", true, -3, 0},
      {"250 stores 100", true, 250, 100},
      {"100", true, 100, 100},
      {"0", true, 0, 0},
      {"1", true, 1, 1},
  };
  // The track's length: what a full bar fills.
  int track = 0;
  {
    TestWindow win(391, 90);
    win.add(skin::create_window_ex, frame_def("", progress_buttons()), 0);
    win.add(skin::create_progressbar_ex, bar_def(), 1)
        .set_property(8, -1, rt::ValueCell::of_int(100));
    track = filled_pixels(win.render());
  }
  ASSERT_GT(track, 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestWindow win(391, 90);
    win.add(skin::create_window_ex, frame_def("", progress_buttons()), 0);
    rt::Control& bar = win.add(skin::create_progressbar_ex, bar_def(), 1);
    if (c.write) {
      bar.set_property(8, -1, rt::ValueCell::of_int(c.value));
      EXPECT_EQ(win.updates, 1) << "redrawn at once";
    }
    EXPECT_NEAR(filled_pixels(win.render()), track * c.hundredths / 100.0, 1.0);
  }
}

TEST(ProgressbarEx, OutsideItsBoxNothingChanges) {
  TestWindow with(391, 90), bare(391, 90);
  for (auto* w : {&with, &bare})
    w->add(skin::create_window_ex, frame_def("", progress_buttons()), 0);
  with.add(skin::create_progressbar_ex, bar_def(), 1);
  const Bounds d = differences(with.render(), bare.render());
  EXPECT_EQ(d.left, 23);
  EXPECT_EQ(d.top, 45);
  EXPECT_EQ(d.right, 23 + 344 - 1);
  EXPECT_EQ(d.bottom, 45 + 24 - 1);
}

}  // namespace
