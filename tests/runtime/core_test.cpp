// The run time's pure parts: reading window definitions, the error box's
// text and the run directory.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "build_settings.h"
#include "platform/text.h"
#include "platform/runtime/definitions.h"
#include "platform/runtime/error_box.h"
#include "platform/runtime/run_directory.h"
#include "updater/ids.h"

namespace {

using rt::core::DefinitionError;
using rt::core::parse_definitions;

// Feeds window definitions, error locations and program paths to the run time's core and compares
// the results. The first tests parse JSON written here, while the UpdaterWindows tests parse the
// resource built into the executable. Each parse gets a table of handlers, because definitions
// name their handlers by text and the parser turns the names into function pointers. The error box
// test also stores its definitions in the core, since the box looks up tags there.
void handler_a() {}
void handler_b() {}
// Only these two names can be bound; a definition that names another handler is refused, as the
// "nobody" row below shows.
const rt::HandlerBinding kHandlers[] = {{"a", &handler_a}, {"b", &handler_b}};

// Written as UTF-8, as the definitions resource is.
const char8_t kTwoWindowsUtf8[] =
    u8R"({"windows": [
  {"id": "0x52010001", "unit": {"id": 7, "title": "标题", "tag": "窗口甲"},
   "width": 447, "height": 111, "esc_closes": true, "events": {"0": "a"},
   "controls": [
     {"id": "0x10", "type": "Timer", "name": "时钟1", "left": 1, "top": 2, "width": 3, "height": 4,
      "tag": "控件乙", "events": {"0": "b"}, "props": {"8": 100, "9": "0x00808000"}},
     {"id": 17, "type": "LabelEx", "name": "l", "left": 0, "top": 0, "width": 1, "height": 1,
      "visible": false}]},
  {"id": 2, "unit": {"id": 8}, "width": 10, "height": 10, "start_position": "stored",
   "left": 5, "top": 6}]})";
const std::string_view kTwoWindows(reinterpret_cast<const char*>(kTwoWindowsUtf8),
                                   sizeof kTwoWindowsUtf8 - 1);

// Identifiers may be written as hex text or as numbers: "0x10" and 17 both serve as control
// identifiers. The second window leaves out title, events and controls, so those are optional.
TEST(Definitions, ReadsWindowsControlsAndBindings) {
  const auto defs = parse_definitions(kTwoWindows, kHandlers);
  ASSERT_EQ(defs.size(), 2u);
  const auto& w = *defs.at(0x52010001);
  EXPECT_EQ(w.unit_id, 7u);
  EXPECT_EQ(w.title, "\xE6\xA0\x87\xE9\xA2\x98");  // UTF-8 as stored
  EXPECT_EQ(w.width, 447);
  // The first window gives no start_position, which means centred. The second says "stored" and so
  // takes its left and top, 5 and 6.
  EXPECT_TRUE(w.centred);
  EXPECT_TRUE(w.esc_closes);
  EXPECT_EQ(w.events.at(0), &handler_a);
  ASSERT_EQ(w.controls.size(), 2u);
  const auto& timer = w.controls[0];
  EXPECT_EQ(timer.def.id, 0x10u);
  EXPECT_EQ(timer.def.type, "Timer");
  EXPECT_EQ(timer.def.left, 1);
  EXPECT_EQ(timer.def.height, 4);
  // The timer has no "visible" key, so true is the default; the label below turns it off.
  EXPECT_TRUE(timer.def.visible);
  EXPECT_EQ(timer.events.at(0), &handler_b);
  // Properties keep the JSON type they were written in: 100 stays a number and "0x00808000" stays
  // text, unlike an identifier, which is converted.
  EXPECT_EQ(timer.def.props.at("8"), 100);
  EXPECT_EQ(timer.def.props.at("9"), "0x00808000");
  EXPECT_FALSE(w.controls[1].def.visible);
  const auto& stored = *defs.at(2);
  EXPECT_FALSE(stored.centred);
  EXPECT_EQ(stored.stored_left, 5);
  EXPECT_EQ(stored.stored_top, 6);
  EXPECT_FALSE(stored.esc_closes);
}

TEST(Definitions, RefusesWhatCannotBeRead) {
  const char* const cases[] = {
      "",
      "{\"windows\": [",
      "[]",
      "{\"windows\": {}}",
      R"({"windows": [{"unit": {"id": 1}, "width": 1, "height": 1}]})",
      R"({"windows": [{"id": 1, "width": 1, "height": 1}]})",
      R"({"windows": [{"id": "0xZZ", "unit": {"id": 1}, "width": 1, "height": 1}]})",
      R"({"windows": [{"id": 1, "unit": {"id": 2}, "width": 1, "height": 1, "events": {"0": "nobody"}}]})",
      R"({"windows": [{"id": 1, "unit": {"id": 2}, "width": 1, "height": 1},
                      {"id": 1, "unit": {"id": 3}, "width": 1, "height": 1}]})",
      R"({"windows": [{"id": 1, "unit": {"id": 2}, "width": 1, "height": 1, "controls": [
          {"id": 5, "type": "T", "left": 0, "top": 0, "width": 1, "height": 1},
          {"id": 5, "type": "T", "left": 0, "top": 0, "width": 1, "height": 1}]}]})",
      R"({"windows": [{"id": 1, "unit": {"id": 2}, "width": 1, "height": 1, "controls": [
          {"id": 5, "left": 0, "top": 0, "width": 1, "height": 1}]}]})",
      R"({"windows": [{"id": 1, "unit": {"id": 2}, "width": 1, "height": 1, "controls": [
          {"id": 5, "type": "T", "left": 0, "top": 0, "width": 1}]}]})",
      R"({"windows": [{"id": 1, "unit": {"id": 2}, "width": 1, "height": 1,
          "start_position": "somewhere"}]})",
  };
  for (const char* json : cases)
    EXPECT_THROW(parse_definitions(json, kHandlers), DefinitionError) << json;
}

// A null or empty message and a code of 0 each leave out their line, and negative codes print with
// their sign. The location line is there in every case. Tags follow only for a window that is not
// 0: an unknown control still shows the window's tag, while an unknown window ends the text
// without a word on the control.
TEST(ErrorBox, TextLineByLine) {
  // The tags come from the stored definitions, so this has to precede the first error_box_text.
  // They are held as UTF-8 and must come out in the encoding of the expected literals.
  rt::core::set_definitions(parse_definitions(kTwoWindows, kHandlers));
  struct Case {
    const char* message;
    int32_t code;
    uint32_t window, control;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, 0, 0, 0, "运行时出错!\r\n出错位置：窗口 0x00000000，控件 0x00000000\r\n"},
      {"", 5, 0, 0,
       "运行时出错!\r\n\r\n错误代码：5\r\n出错位置：窗口 0x00000000，控件 0x00000000\r\n"},
      {"分配 12 字节内存失败!", 0, 0, 0,
       "运行时出错!\r\n\r\n错误信息：分配 12 字节内存失败!\r\n"
       "出错位置：窗口 0x00000000，控件 0x00000000\r\n"},
      {"载入启动窗口失败", -2, 0x52010001, 0,
       "运行时出错!\r\n\r\n错误代码：-2\r\n\r\n错误信息：载入启动窗口失败\r\n"
       "出错位置：窗口 0x52010001，控件 0x00000000\r\n窗口标记：窗口甲\r\n"},
      {"m", 0, 0x52010001, 0x10,
       "运行时出错!\r\n\r\n错误信息：m\r\n出错位置：窗口 0x52010001，控件 0x00000010\r\n"
       "窗口标记：窗口甲\r\n控件标记：控件乙\r\n"},
      {"m", 0, 0x52010001, 0x99,
       "运行时出错!\r\n\r\n错误信息：m\r\n出错位置：窗口 0x52010001，控件 0x00000099\r\n"
       "窗口标记：窗口甲\r\n找不到该控件\r\n"},
      {"m", 0, 0x12345678, 0x10,
       "运行时出错!\r\n\r\n错误信息：m\r\n出错位置：窗口 0x12345678，控件 0x00000010\r\n"
       "找不到该窗口\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rt::core::error_box_text(c.message, c.code, c.window, c.control), c.expected)
        << c.expected;
  // Drops the stored definitions so that later tests do not find these windows.
  rt::core::release_definitions();
}

// Every backslash before the file name goes, even a doubled one. A program in the root of a drive
// gives "C:", so a caller that joins with "\\" gets "C:\\name" and not two backslashes.
TEST(RunDirectory, IsTheFolderWithoutATrailingBackslash) {
  struct Case {
    const wchar_t* exe;
    const wchar_t* dir;
  };
  const Case cases[] = {
      {L"C:\\Program Files\\Voranto\\updater.exe", L"C:\\Program Files\\Voranto"},
      {L"C:\\updater.exe", L"C:"},
      {L"Z:\\a\\b\\c.exe", L"Z:\\a\\b"},
      {L"\\\\server\\share\\updater.exe", L"\\\\server\\share"},
      {L"C:\\dir\\\\updater.exe", L"C:\\dir"},
  };
  for (const Case& c : cases) EXPECT_EQ(rt::core::run_directory_of(c.exe), c.dir) << c.exe;
}

// The updater's own definitions, as the build configured them.
class UpdaterWindows : public ::testing::Test {
 protected:
  static void on_notice_window_created() {}
  static void on_startup_timer() {}
  static void on_progress_window_created() {}
  static void on_progress_timer() {}
  static constexpr rt::HandlerBinding kProgram[] = {
      {"on_notice_window_created", &on_notice_window_created},
      {"on_startup_timer", &on_startup_timer},
      {"on_progress_window_created", &on_progress_window_created},
      {"on_progress_timer", &on_progress_timer},
  };
  rt::core::Definitions defs() {
    const auto bytes = rt::resource_bytes("UPDATER_WINDOWS");
    return parse_definitions(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), kProgram);
  }
};

TEST_F(UpdaterWindows, BothWindowsWithTheProgramsIdentifiersAndBindings) {
  const auto d = defs();
  ASSERT_EQ(d.size(), 2u);
  const auto& notice = *d.at(updater::notice_window);
  EXPECT_EQ(notice.unit_id, updater::notice_window_unit);
  EXPECT_EQ(platform::from_wide(platform::to_wide(notice.title, CP_UTF8)), "《Voranto》升级程序");
  EXPECT_EQ(notice.width, 447);
  EXPECT_EQ(notice.height, 111);
  EXPECT_TRUE(notice.centred);
  EXPECT_TRUE(notice.esc_closes);
  EXPECT_EQ(notice.events.at(0), &on_notice_window_created);
  ASSERT_EQ(notice.controls.size(), 3u);
  EXPECT_EQ(notice.controls[0].def.id, updater::notice_label);
  EXPECT_EQ(notice.controls[0].def.type, "LabelEx");
  EXPECT_EQ(notice.controls[1].def.id, updater::notice_frame);
  EXPECT_EQ(notice.controls[1].def.type, "WindowEx");
  EXPECT_EQ(notice.controls[2].def.id, updater::startup_timer);
  EXPECT_EQ(notice.controls[2].def.type, "Timer");
  EXPECT_FALSE(notice.controls[2].def.props.contains("8")) << "the start-up timer exists stopped";
  EXPECT_EQ(notice.controls[2].events.at(0), &on_startup_timer);

  const auto& progress = *d.at(updater::progress_window);
  EXPECT_EQ(progress.unit_id, updater::progress_window_unit);
  EXPECT_EQ(progress.title, "");
  EXPECT_EQ(progress.width, 391);
  EXPECT_EQ(progress.height, 90);
  EXPECT_TRUE(progress.esc_closes);
  EXPECT_EQ(progress.events.at(0), &on_progress_window_created);
  ASSERT_EQ(progress.controls.size(), 4u);
  const uint32_t ids[] = {updater::progress_bar, updater::progress_frame, updater::progress_zip,
                          updater::progress_timer};
  const char* types[] = {"ProgressbarEx", "WindowEx", "ZIP", "Timer"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(progress.controls[i].def.id, ids[i]) << i;
    EXPECT_EQ(progress.controls[i].def.type, types[i]) << i;
  }
  EXPECT_TRUE(progress.controls[0].def.props.empty()) << "the bar keeps its type's defaults";
  EXPECT_EQ(progress.controls[3].def.props.at("8"), 1000);
  EXPECT_EQ(progress.controls[3].events.at(0), &on_progress_timer);
}

TEST_F(UpdaterWindows, TheNoticeTextNamesTheBuildsHostAndMaker) {
  const auto d = defs();
  const auto& label = d.at(updater::notice_window)->controls[0].def;
  // The program's texts are ANSI; the definitions hold UTF-8.
  EXPECT_EQ(platform::from_wide(platform::to_wide(label.props.at("8").get<std::string>(), CP_UTF8)),
            std::string(
                "正在升级中，如果升级失败，请到我们官网直接下载最新版本！\r\n\r\n我们的官网是：") +
                VRNT_UPDATE_HOST + "（" + VRNT_MAKER_COMPANY_NAME + "）");
  EXPECT_EQ(label.props.at("9"), 4);
  EXPECT_EQ(label.props.at("10"), true);
}

TEST_F(UpdaterWindows, TheFramesCaptionButtonsInTheirOrder) {
  const auto d = defs();
  // Collects the kind of each entry in property 14, in the order of the array. A missing property
  // or kind throws and fails the test.
  auto kinds = [](const rt::ControlDef& frame) {
    std::vector<int> out;
    for (const auto& b : frame.props.at("14")) out.push_back(b.at("kind").get<int>());
    return out;
  };
  // ElementsAre compares number and order, so an extra, missing or swapped button fails.
  EXPECT_THAT(kinds(d.at(updater::notice_window)->controls[1].def), ::testing::ElementsAre(-1));
  EXPECT_THAT(kinds(d.at(updater::progress_window)->controls[1].def),
              ::testing::ElementsAre(-3, -2, -1));
}

}  // namespace
