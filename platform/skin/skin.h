// The window-skin kit: WindowEx, LabelEx and ProgressbarEx controls and the
// skinned message box.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rt {
struct SupportLibrary;
}

namespace skin {

// The message box's positions; every one but `text` may be left out.
struct MessageBoxArgs {
  std::optional<std::span<const uint8_t>> window_icon;  // 1
  const char* title = nullptr;                          // 2
  std::optional<std::span<const uint8_t>> picture;      // 3
  const char* text = nullptr;                           // 4 (required)
  std::optional<std::span<const uint8_t>> sound;        // 5
  std::vector<const char*> buttons;                     // 6 (empty: one "确定")
  std::optional<int32_t> countdown_button;              // 7
  std::optional<int32_t> owner;                         // 8
  const char* check_caption = nullptr;                  // 9
  std::optional<int32_t> check_state;                   // 10
  std::optional<int32_t> countdown_ms;                  // 11
  std::optional<std::span<const uint8_t>> skin_data;    // 12
  std::optional<int32_t> closed_routine;                // 13
};

// Shows a topmost skinned box centred on the primary screen and runs its own
// message loop on the calling thread, which need not be the GUI thread; every
// other top-level window of the process is disabled while it is open and
// enabled again before the call returns. The box's window text is its title;
// Enter presses the first button, Esc and the caption's close button close
// it. Returns the number (1-based) of the button that closed it; closing it
// without a button counts as its last button. Of the positions only the
// title, the text and the buttons are used; the others are accepted and
// change nothing.
int32_t skin_message_box(const MessageBoxArgs& args);

// The kit as the run time starts and ends it (registers its control types and
// starts its drawing engine).
const rt::SupportLibrary& library();

}  // namespace skin
