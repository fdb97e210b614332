// The window definitions as the loader keeps them: read from the JSON of the
// definitions resource, with each event bound to its handler.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/control.h"

namespace rt::core {

// The name of the RCDATA resource that holds every window definition.
inline constexpr char kDefinitionsResource[] = "WINDOW_DEFINITIONS";

// Event indexes of a window unit.
inline constexpr int32_t kWindowCreation = 0;
inline constexpr int32_t kWindowMoved = 3;
inline constexpr int32_t kWindowSized = 4;

struct ControlDefinition {
  ControlDef def;
  std::string tag;                    // property 4 as stored (UTF-8)
  std::map<int32_t, Handler> events;  // event index -> bound handler
};

// The members' initial values are the defaults of a definition that leaves the
// field out.
struct WindowDefinition {
  uint32_t id = 0;
  uint32_t unit_id = 0;
  std::string title;  // UTF-8
  std::string tag;    // the unit's property 4 (UTF-8)
  int width = 0, height = 0;
  int stored_left = 0, stored_top = 0;
  bool centred = true;
  bool control_box = true, min_box = false, max_box = false;
  bool esc_closes = false;
  bool topmost = false;
  bool show_in_taskbar = true;
  bool visible = true;
  std::map<int32_t, Handler> events;        // the unit's bindings
  std::vector<ControlDefinition> controls;  // definition order
};

using Definitions = std::map<uint32_t, std::shared_ptr<const WindowDefinition>>;

// Thrown by parse_definitions for a definition that cannot be read.
struct DefinitionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the JSON of the definitions resource and binds each event to a
// handler of `handlers` by name. Throws DefinitionError.
Definitions parse_definitions(std::string_view json, std::span<const HandlerBinding> handlers);

// The definitions loaded by runtime_init (empty before and after the end).
std::shared_ptr<const WindowDefinition> find_definition(uint32_t window);
void set_definitions(Definitions definitions);
void release_definitions();

}  // namespace rt::core
