// Drawing helpers of the skin kit over GDI+: texts, the font value with its
// glow, images from the executable's resources, and reading stored values.
#pragma once

#include <windows.h>
// GDI+ wants min and max, which NOMINMAX takes away.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace skin {

// ---- the drawing engine ---------------------------------------------------------

// GDI+ is started by the first user and shut down when the last one is gone
// (the library holds it from its start to the program's end, each message box
// while it is open). Any thread.
void acquire_drawing_engine();
void release_drawing_engine();

// Holds the drawing engine for a scope.
class DrawingEngineUse {
 public:
  DrawingEngineUse() { acquire_drawing_engine(); }
  ~DrawingEngineUse() { release_drawing_engine(); }
  DrawingEngineUse(const DrawingEngineUse&) = delete;
  DrawingEngineUse& operator=(const DrawingEngineUse&) = delete;
};

// ---- stored values ----------------------------------------------------------

// A stored property by index: numbers, booleans and "0x..." strings read as
// integers; `fallback` when absent or of another kind.
int64_t prop_int(const nlohmann::json& props, int index, int64_t fallback);
bool prop_bool(const nlohmann::json& props, int index, bool fallback);
std::string prop_text(const nlohmann::json& props, int index);
const nlohmann::json* prop(const nlohmann::json& props, int index);

// ---- the font value -----------------------------------------------------------

struct FontValue {
  std::wstring face = L"宋体";
  float size = 12;                     // pixels
  int style = 0;                       // 1 bold, 2 italic, 4 underline, 8 strikeout
  int text_alpha = 254;                // at most 254
  int effect = 6;                      // 6: glow; anything else: plain text
  uint32_t effect_param = 0x00030004;  // low 16: spread, high 16: rendering hint
  uint32_t effect_color = 0xFFFFFF;    // COLORREF
  int effect_alpha = 235;

  // The stored object (absent fields keep the kit's defaults); the face may be
  // given as "&#Unicode;" followed by decimal character references.
  static FontValue from_json(const nlohmann::json* value);
};

// The GDI+ font of a font value; the system's default GUI font when its face
// is not installed, so that text never vanishes.
std::unique_ptr<Gdiplus::Font> make_font(const FontValue& value);

// Draws `text` in `box` with the font value: the glow (when the value asks
// for it) laid first, then the text in `colour` (COLORREF) at the value's
// text opacity.
void draw_text(Gdiplus::Graphics& g, const std::wstring& text, const Gdiplus::RectF& box,
               const Gdiplus::Font& font, const FontValue& value, COLORREF colour,
               const Gdiplus::StringFormat& format);

// The size that `text` takes in `font`, wrapped at `max_width`.
Gdiplus::SizeF measure_text(const std::wstring& text, const Gdiplus::Font& font, float max_width,
                            const Gdiplus::StringFormat& format);

// ---- images -------------------------------------------------------------------

// Decodes an RCDATA resource of the executable (PNG, JPEG, ...) into a 32-bit
// premultiplied bitmap of its own; null when the resource is missing or not an
// image. Every control decodes its own copies: a GDI+ image must not be drawn
// from two threads at once, and the message box draws on its caller's thread.
std::unique_ptr<Gdiplus::Bitmap> load_image(const std::string& resource_name);

// The resource name of a stored image value ({"image": NAME}).
std::string image_name(const nlohmann::json* value);

// Draws `image` scaled into `dest` with high-quality bicubic filtering and
// edges that do not fade into the surroundings.
void draw_image(Gdiplus::Graphics& g, Gdiplus::Image& image, const Gdiplus::Rect& dest);

// Adds a closed rectangle with corners rounded by `radius` to `path`; a plain
// rectangle when the radius is not positive.
void add_rounded_rect(Gdiplus::GraphicsPath& path, const Gdiplus::RectF& box, float radius);

inline Gdiplus::Color argb(uint32_t v) { return Gdiplus::Color(static_cast<Gdiplus::ARGB>(v)); }
inline Gdiplus::Color from_colorref(COLORREF c, int alpha = 255) {
  return Gdiplus::Color(static_cast<BYTE>(alpha), GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace skin
