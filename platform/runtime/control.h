// The control interface: how the run time's window loader knows control types.
//
// A support library registers each of its control types when the run time
// starts it (SupportLibrary::start). The loader then builds any window from
// its definition without knowing the library: it creates each control through
// its type, hands it its stored property values, lets it paint into the
// window's back buffer, offers it the window's messages and destroys it with
// the window.
//
// Window definitions are JSON (UTF-8), one resource for all windows of the
// program. A control's stored properties are an object keyed by the property
// index as a decimal string; the values are JSON numbers, booleans or strings
// (UTF-8; colours may be given as "0x..." strings), or, for the skin kit:
//   font value:   {"face": "宋体", "size": 12, "style": 0, "text_alpha": 254,
//                  "effect": 6, "effect_param": 196612,
//                  "effect_color": 16777215, "effect_alpha": 235}
//   image:        {"image": "RESOURCE_NAME"}   an RCDATA resource of the exe
//   button list:  [{"category": "控制按钮", "style": "经典_关闭",
//                   "guid": "...", "kind": -1,
//                   "images": ["R0", "R1", "R2"],
//                   "restore_images": ["R3", "R4", "R5"]}, ...]
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/runtime/runtime.h"

namespace rt {

// A control's definition as the loader read it.
struct ControlDef {
  uint32_t id = 0;
  std::string type;  // "Timer", "WindowEx", "LabelEx", "ProgressbarEx", "ZIP", ...
  std::string name;  // UTF-8
  int left = 0, top = 0, width = 0, height = 0;
  bool visible = true;
  nlohmann::json props = nlohmann::json::object();  // own properties by index
};

// What a control may ask of the window that holds it.
class ControlHost {
 public:
  virtual ~ControlHost() = default;
  virtual HWND hwnd() const = 0;
  // Raises an event of a control of this window on the GUI thread (the bound
  // handler runs synchronously; nothing when none is bound or events are held).
  virtual void raise_event(uint32_t control, int32_t event) = 0;
  // Asks for a repaint of part of the window (null: all of it).
  virtual void invalidate(const RECT* rect) = 0;
  // Repaints now (a property write that must show at once).
  virtual void update_now() = 0;
};

class Control {
 public:
  virtual ~Control() = default;
  // Takes a property write; index 8 is the type's first own property.
  virtual void set_property(int32_t index, int32_t element, ValueCell value) {}
  // Paints into the window's back buffer; coordinates are window coordinates
  // (the frame makes the whole window client area).
  virtual void paint(HDC dc) {}
  // Offered each window message, topmost control first, until one handles it;
  // return true and set `result` to handle it.
  virtual bool on_message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) { return false; }
  // Called once the window and all its controls exist, before it is shown.
  virtual void window_built() {}
};

struct ControlType {
  const char* name;  // the type name that definitions use
  // Paint order: lower layers paint first (a frame that paints the whole
  // window is layer 0; ordinary visible controls 1; never-seen controls any).
  int paint_layer;
  std::unique_ptr<Control> (*create)(ControlHost& host, const ControlDef& def);
};

// Registers a control type with the loader; a later registration of the same
// name replaces the earlier one.
void register_control_type(const ControlType& type);

// The bytes of an RCDATA resource of the executable, by name; empty when it
// does not exist. The bytes live as long as the process.
std::span<const uint8_t> resource_bytes(const char* name);

// A support library of the run time. start() runs inside runtime_init (a
// library registers its control types here); program_ending() runs in the
// clean-up after the exit routines.
struct SupportLibrary {
  const char* name;
  void (*start)();
  void (*program_ending)();
};

// The run time's own library: its start registers the run time's control
// types (the Timer).
const SupportLibrary& core_library();

}  // namespace rt
