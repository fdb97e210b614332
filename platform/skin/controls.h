// The kit's control types, for the registration and for the message box,
// which builds its face from the same controls.
#pragma once

#include <memory>

#include "platform/runtime/control.h"

namespace skin {

// The frame's caption bar: its height, and the caption buttons' size and
// place (flush right, one pixel inside the outer border line).
constexpr int kCaptionHeight = 32;
constexpr int kCaptionButtonSize = 30;
constexpr int kCaptionButtonTop = 1;
constexpr int kCaptionButtonRightInset = 1;
// The caption icon: 16 x 16 at the left end of the bar.
constexpr int kCaptionIconLeft = 8;
constexpr int kCaptionIconSize = 16;
constexpr int kFrameCornerRadius = 4;

std::unique_ptr<rt::Control> create_window_ex(rt::ControlHost& host, const rt::ControlDef& def);
std::unique_ptr<rt::Control> create_label_ex(rt::ControlHost& host, const rt::ControlDef& def);
std::unique_ptr<rt::Control> create_progressbar_ex(rt::ControlHost& host, const rt::ControlDef& def);

}  // namespace skin
