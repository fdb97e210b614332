// The identifiers that the window definitions give the two windows and their
// controls.
#pragma once

#include <cstdint>

namespace updater {

inline constexpr uint32_t notice_window = 0x52010001;
inline constexpr uint32_t notice_window_unit = 0x06010000;
inline constexpr uint32_t notice_label = 0x1601004A;   // 标签EX1
inline constexpr uint32_t notice_frame = 0x16010047;   // 窗口EX1
inline constexpr uint32_t startup_timer = 0x16010040;  // 时钟1

inline constexpr uint32_t progress_window = 0x52010006;
inline constexpr uint32_t progress_window_unit = 0x06010005;
inline constexpr uint32_t progress_bar = 0x16010049;    // 进度条1
inline constexpr uint32_t progress_frame = 0x16010048;  // 窗口EX1
inline constexpr uint32_t progress_zip = 0x1601002D;    // ZIP压缩1
inline constexpr uint32_t progress_timer = 0x16010024;  // 时钟

// Property 8, the first own property of a control: the period of a Timer and
// the position of a ProgressbarEx.
inline constexpr int32_t period_ms = 8;
inline constexpr int32_t bar_position = 8;

}  // namespace updater
