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

// The stored properties of WindowEx, by index.
namespace window_ex_prop {
constexpr int kStyle = 8;       // the frame material; the kit draws style 3
constexpr int kOuterLine = 9;   // ARGB of the outer border line
constexpr int kInnerLine = 10;  // ARGB of the inner border line
constexpr int kButtons = 14;    // the caption buttons, a list
constexpr int kShowIcon = 15;
constexpr int kShowText = 16;
constexpr int kCaptionFont = 24;    // a font value
constexpr int kCaptionColour = 25;  // COLORREF
constexpr int kVisible = 26;
constexpr int kIcon = 32;     // an image value
constexpr int kCaption = 33;  // UTF-8
}  // namespace window_ex_prop

std::unique_ptr<rt::Control> create_window_ex(rt::ControlHost& host, const rt::ControlDef& def);
std::unique_ptr<rt::Control> create_label_ex(rt::ControlHost& host, const rt::ControlDef& def);
std::unique_ptr<rt::Control> create_progressbar_ex(rt::ControlHost& host,
                                                   const rt::ControlDef& def);

}  // namespace skin
