// The window definitions: read from the executable's JSON resource, their
// event bindings resolved against the program's handlers, kept until the end.
//
// The resource holds {"windows": [window, ...]}. A window:
//   {"id": N, "unit": {"id": N, "title": "...", "tag": "..."},
//    "width": W, "height": H, "left": L, "top": T,
//    "start_position": "centred" | "stored",
//    "control_box": bool, "min_box": bool, "max_box": bool,
//    "esc_closes": bool, "topmost": bool, "show_in_taskbar": bool, "visible": bool,
//    "events": {"0": "handler name", ...},
//    "controls": [control, ...]}          (definition order)
// and a control:
//   {"id": N, "type": "Timer", "name": "...", "left": L, "top": T,
//    "width": W, "height": H, "visible": bool, "tag": "...",
//    "events": {"0": "handler name"}, "props": {"8": value, ...}}
// Numbers may be written as JSON numbers or as "0x..." strings. Settings that
// the run time does not act on (border, shape, sounds and the like) may stand
// beside these and are kept out of the way.
#include <windows.h>

#include <mutex>
#include <string>

#include "platform/parse_integer.h"
#include "platform/text.h"
#include "platform/runtime/definitions.h"

namespace rt {
namespace core {
namespace {

using nlohmann::json;

// Turns the JSON text of the window definitions into WindowDefinition objects, keeps one loaded
// set for the process, and gives access to the executable's raw resources. parse_definitions reads
// each window through read_window, which reads its controls through read_control; both resolve
// event names with bindings. Small typed readers check each value, and a bad one ends the whole
// parse with DefinitionError, so no partial set is returned. Parsing does not touch the loaded
// set: set_definitions installs a result, find_definition looks windows up and release_definitions
// empties it, all three under definitions_mutex.
std::mutex definitions_mutex;
Definitions* loaded_definitions = new Definitions;  // never destroyed: see lifecycle.cpp

// Marked noreturn so that number can end in a call to it without a return value after it.
[[noreturn]] void fail(const std::string& what) { throw DefinitionError(what); }

int64_t number(const json& value, const char* what) {
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_string()) {
    if (auto n = platform::parse_integer(value.get_ref<const std::string&>())) return *n;
  }
  fail(std::string("not a number: ") + what);
}

int64_t required_number(const json& object, const char* key) {
  if (!object.contains(key)) fail(std::string("missing ") + key);
  return number(object.at(key), key);
}

// The value passes through 64 bits, so an identifier above the signed 32-bit range, such as
// "0x80000001", arrives intact as 2147483649.
uint32_t identifier(const json& object, const char* key) {
  return static_cast<uint32_t>(required_number(object, key));
}

// Stricter than number: a present value must be a real JSON boolean, so 0, 1 or null fails instead
// of falling back to the default.
bool flag(const json& object, const char* key, bool otherwise) {
  if (!object.contains(key)) return otherwise;
  const json& v = object.at(key);
  if (!v.is_boolean()) fail(std::string("not a bool: ") + key);
  return v.get<bool>();
}

// A missing key and a null both read as an empty text; callers that need a value must test for
// empty themselves, as read_control does for the type.
std::string text(const json& object, const char* key) {
  if (!object.contains(key) || object.at(key).is_null()) return {};
  const json& v = object.at(key);
  if (!v.is_string()) fail(std::string("not a text: ") + key);
  return v.get<std::string>();
}

std::map<int32_t, Handler> bindings(const json& object, std::span<const HandlerBinding> handlers) {
  std::map<int32_t, Handler> out;
  if (!object.contains("events")) return out;
  const json& events = object.at("events");
  if (!events.is_object()) fail("events is not an object");
  for (const auto& [index, name] : events.items()) {
    if (!name.is_string()) fail("a binding is not a handler name");
    Handler handler = nullptr;
    for (const HandlerBinding& b : handlers)
      if (b.name && name.get_ref<const std::string&>() == b.name) handler = b.handler;
    if (!handler) fail("no handler named " + name.get<std::string>());
    out[static_cast<int32_t>(number(json(index), "event index"))] = handler;
  }
  return out;
}

ControlDefinition read_control(const json& c, std::span<const HandlerBinding> handlers) {
  if (!c.is_object()) fail("a control is not an object");
  ControlDefinition out;
  out.def.id = identifier(c, "id");
  out.def.type = text(c, "type");
  if (out.def.type.empty()) fail("a control without a type");
  out.def.name = text(c, "name");
  out.def.left = static_cast<int>(required_number(c, "left"));
  out.def.top = static_cast<int>(required_number(c, "top"));
  out.def.width = static_cast<int>(required_number(c, "width"));
  out.def.height = static_cast<int>(required_number(c, "height"));
  out.def.visible = flag(c, "visible", true);
  if (c.contains("props")) {
    if (!c.at("props").is_object()) fail("props is not an object");
    // Copied as raw JSON; neither the property indexes nor their values are checked at this point.
    out.def.props = c.at("props");
  }
  out.tag = text(c, "tag");
  out.events = bindings(c, handlers);
  return out;
}

WindowDefinition read_window(const json& w, std::span<const HandlerBinding> handlers) {
  if (!w.is_object()) fail("a window is not an object");
  WindowDefinition out;
  out.id = identifier(w, "id");
  if (!w.contains("unit") || !w.at("unit").is_object()) fail("a window without its unit");
  const json& unit = w.at("unit");
  out.unit_id = identifier(unit, "id");
  out.title = text(unit, "title");
  out.tag = text(unit, "tag");
  out.width = static_cast<int>(required_number(w, "width"));
  out.height = static_cast<int>(required_number(w, "height"));
  out.stored_left = w.contains("left") ? static_cast<int>(number(w.at("left"), "left")) : 0;
  out.stored_top = w.contains("top") ? static_cast<int>(number(w.at("top"), "top")) : 0;
  const std::string start = w.contains("start_position") ? text(w, "start_position") : "centred";
  if (start != "centred" && start != "stored") fail("unknown start position " + start);
  out.centred = start == "centred";
  out.control_box = flag(w, "control_box", true);
  out.min_box = flag(w, "min_box", false);
  out.max_box = flag(w, "max_box", false);
  out.esc_closes = flag(w, "esc_closes", out.esc_closes);
  out.topmost = flag(w, "topmost", false);
  out.show_in_taskbar = flag(w, "show_in_taskbar", true);
  out.visible = flag(w, "visible", true);
  out.events = bindings(w, handlers);
  if (w.contains("controls")) {
    const json& controls = w.at("controls");
    if (!controls.is_array()) fail("controls is not a list");
    for (const json& c : controls) {
      ControlDefinition control = read_control(c, handlers);
      if (control.def.id == out.unit_id) fail("a control with the unit's identifier");
      for (const ControlDefinition& other : out.controls)
        if (other.def.id == control.def.id) fail("two controls with one identifier");
      out.controls.push_back(std::move(control));
    }
  }
  return out;
}

}  // namespace

Definitions parse_definitions(std::string_view source, std::span<const HandlerBinding> handlers) {
  json doc;
  try {
    doc = json::parse(source.begin(), source.end());
  } catch (const json::exception& e) {
    // Rethrown as DefinitionError, so a caller handles malformed JSON and a wrong structure in the
    // same way.
    fail(e.what());
  }
  if (!doc.is_object() || !doc.contains("windows") || !doc.at("windows").is_array())
    fail("no list of windows");
  Definitions out;
  for (const json& w : doc.at("windows")) {
    auto window = std::make_shared<WindowDefinition>(read_window(w, handlers));
    const uint32_t id = window->id;
    // emplace leaves an existing entry alone and reports false, which turns a repeated window
    // identifier into an error rather than a silent replacement.
    if (!out.emplace(id, std::move(window)).second) fail("two windows with one identifier");
  }
  return out;
}

// The returned shared pointer keeps the definition alive by itself, so a caller may go on using it
// after release_definitions or a new set_definitions. Null when the identifier is unknown.
std::shared_ptr<const WindowDefinition> find_definition(uint32_t window) {
  std::lock_guard lock(definitions_mutex);
  auto it = loaded_definitions->find(window);
  return it == loaded_definitions->end() ? nullptr : it->second;
}

void set_definitions(Definitions definitions) {
  std::lock_guard lock(definitions_mutex);
  *loaded_definitions = std::move(definitions);
}

void release_definitions() {
  // Declared outside the locked block so that the old definitions are destroyed after the mutex is
  // free; the lock covers only the swap.
  Definitions released;
  {
    std::lock_guard lock(definitions_mutex);
    released.swap(*loaded_definitions);
  }
}

}  // namespace core

std::span<const uint8_t> resource_bytes(const char* name) {
  if (!name) return {};
  HMODULE module = GetModuleHandleW(nullptr);
  // The type is spelled out in its ANSI form because RT_RCDATA becomes a wide pointer in a Unicode
  // build, which FindResourceA would not accept.
  HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(10) /* RT_RCDATA */);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const DWORD size = SizeofResource(module, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data || size == 0) return {};
  // The span points straight into the loaded module, so nothing is copied and the caller has
  // nothing to free. Its length is the resource's size; no terminating zero is added.
  return {static_cast<const uint8_t*>(data), size};
}

}  // namespace rt
