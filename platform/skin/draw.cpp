#include "platform/skin/draw.h"

#include <shlwapi.h>

#include <cmath>
#include <cstdlib>

#include "platform/parse_integer.h"
#include "platform/runtime/control.h"
#include "platform/text.h"

namespace skin {

using namespace Gdiplus;

// ---- stored values ----------------------------------------------------------

static int64_t json_int(const nlohmann::json& v, int64_t fallback) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) return static_cast<int64_t>(v.get<double>());
  if (v.is_string())
    return platform::parse_integer(v.get_ref<const std::string&>()).value_or(fallback);
  return fallback;
}

// Properties are keyed by the index in decimal text, so index 8 is looked up as "8". A stored null
// counts as absent. The pointer refers into `props` and must not outlive it.
const nlohmann::json* prop(const nlohmann::json& props, int index) {
  if (!props.is_object()) return nullptr;
  auto it = props.find(std::to_string(index));
  if (it == props.end() || it->is_null()) return nullptr;
  return &*it;
}

int64_t prop_int(const nlohmann::json& props, int index, int64_t fallback) {
  const nlohmann::json* v = prop(props, index);
  return v ? json_int(*v, fallback) : fallback;
}

bool prop_bool(const nlohmann::json& props, int index, bool fallback) {
  return prop_int(props, index, fallback ? 1 : 0) != 0;
}

std::string prop_text(const nlohmann::json& props, int index) {
  const nlohmann::json* v = prop(props, index);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// ---- the font value -----------------------------------------------------------

// "&#Unicode;&#23435;&#20307;" -> L"宋体"; any other text is the face itself.
static std::wstring decode_face(const std::string& stored) {
  static const std::string tag = "&#Unicode;";
  if (stored.compare(0, tag.size(), tag) != 0) return platform::to_wide(stored, CP_UTF8);
  std::wstring out;
  size_t i = tag.size();
  while (i < stored.size()) {
    if (stored.compare(i, 2, "&#") == 0) {
      size_t semi = stored.find(';', i);
      if (semi == std::string::npos) break;
      unsigned long cp = std::strtoul(stored.substr(i + 2, semi - i - 2).c_str(), nullptr, 10);
      if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
      } else if (cp) {
        out.push_back(static_cast<wchar_t>(cp));
      }
      i = semi + 1;
    } else {
      out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(stored[i])));
      ++i;
    }
  }
  return out;
}

FontValue FontValue::from_json(const nlohmann::json* v) {
  FontValue f;
  if (!v || !v->is_object()) return f;
  auto num = [&](const char* key, int64_t fallback) {
    auto it = v->find(key);
    return it == v->end() ? fallback : json_int(*it, fallback);
  };
  if (auto it = v->find("face");
      it != v->end() && it->is_string() && !it->get<std::string>().empty())
    f.face = decode_face(it->get<std::string>());
  f.size = static_cast<float>(num("size", 12));
  if (f.size <= 0) f.size = 12;
  f.style = static_cast<int>(num("style", 0)) & 0xF;
  f.text_alpha = static_cast<int>(std::clamp<int64_t>(num("text_alpha", 254), 0, 254));
  f.effect = static_cast<int>(num("effect", 6));
  f.effect_param = static_cast<uint32_t>(num("effect_param", 0x00030004));
  f.effect_color = static_cast<uint32_t>(num("effect_color", 0xFFFFFF));
  f.effect_alpha = static_cast<int>(std::clamp<int64_t>(num("effect_alpha", 235), 0, 255));
  return f;
}

static std::wstring default_gui_face() {
  LOGFONTW lf{};
  if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf) && lf.lfFaceName[0])
    return lf.lfFaceName;
  return L"Tahoma";
}

// Tries the stored face, then the system's GUI face, then GDI+'s generic sans serif. The font's
// status is tested besides the family's, because an installed family may lack the requested style.
std::unique_ptr<Font> make_font(const FontValue& value) {
  const int style = value.style;  // GDI+'s FontStyle bits are the stored bits
  FontFamily family(value.face.c_str());
  if (family.GetLastStatus() == Ok) {
    auto font = std::make_unique<Font>(&family, value.size, style, UnitPixel);
    if (font->GetLastStatus() == Ok) return font;
  }
  FontFamily fallback(default_gui_face().c_str());
  if (fallback.GetLastStatus() == Ok) {
    auto font = std::make_unique<Font>(&fallback, value.size, style, UnitPixel);
    if (font->GetLastStatus() == Ok) return font;
  }
  return std::make_unique<Font>(FontFamily::GenericSansSerif(), value.size, style, UnitPixel);
}

// The hint sits in the upper 16 bits: the default 0x00030004 gives 3, grid-fitted anti-aliasing.
// Values beyond the enumeration's last member get that same hint.
static TextRenderingHint rendering_hint(const FontValue& value) {
  uint32_t hint = value.effect_param >> 16;
  return hint <= TextRenderingHintClearTypeGridFit ? static_cast<TextRenderingHint>(hint)
                                                   : TextRenderingHintAntiAliasGridFit;
}

// Leaves its interpolation and pixel offset modes set on `g`, so callers drawing on a shared
// Graphics save and restore the state around it.
static void scale_image(Graphics& g, Image& image, const Rect& dest, int src_w, int src_h) {
  ImageAttributes attrs;
  // Without it the filter reads transparent pixels beyond the edges and the
  // border rows fade.
  attrs.SetWrapMode(WrapModeTileFlipXY);
  g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
  g.SetPixelOffsetMode(PixelOffsetModeHalf);
  g.DrawImage(&image, dest, 0, 0, src_w, src_h, UnitPixel, &attrs);
}

// Lines end in CR LF in the program's texts. Some GDI+ builds draw the CR as
// a glyph of its own (a box) and fold an empty line away, so every line end
// becomes a lone LF and an empty line holds a no-break space.
static std::wstring plain_line_ends(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + 4);
  // For "a\r\n\r\nb" the first line end finds `a` and adds only LF; the second finds that LF and
  // puts a no-break space before its own.
  auto end_line = [&] {
    if (out.empty() || out.back() == L'\n') out.push_back(L'\u00A0');
    out.push_back(L'\n');
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\n') {
      end_line();
    } else if (text[i] == L'\r') {
      // A CR followed by LF is skipped, since the LF will end the line; a lone CR ends it itself.
      if (i + 1 >= text.size() || text[i + 1] != L'\n') end_line();
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

void draw_text(Graphics& g, const std::wstring& raw_text, const RectF& box, const Font& font,
               const FontValue& value, COLORREF colour, const StringFormat& format) {
  const std::wstring text = plain_line_ends(raw_text);
  // The size test also keeps the glow from asking for zero-sized bitmaps.
  if (text.empty() || box.Width <= 0 || box.Height <= 0) return;
  const TextRenderingHint hint = rendering_hint(value);
  const int w = static_cast<int>(std::ceil(box.Width));
  const int h = static_cast<int>(std::ceil(box.Height));

  if (value.effect == 6 && value.effect_alpha > 0) {
    // The glow: the text in the effect colour, shrunk by the spread and grown
    // back, which smears it into a soft halo around the strokes.
    Bitmap layer(w, h, PixelFormat32bppPARGB);
    {
      Graphics lg(&layer);
      lg.SetTextRenderingHint(hint);
      SolidBrush brush(from_colorref(value.effect_color, value.effect_alpha));
      lg.DrawString(text.c_str(), -1, &font, RectF(0, 0, box.Width, box.Height), &format, &brush);
    }
    // At least 1, since the size is divided by it next. With the default spread of 4, a width of
    // 100 shrinks to (100 + 3) / 4 = 25.
    const int spread = std::max<int>(1, static_cast<int>(value.effect_param & 0xFFFF));
    const int sw = std::max(1, (w + spread - 1) / spread);
    const int sh = std::max(1, (h + spread - 1) / spread);
    Bitmap small(sw, sh, PixelFormat32bppPARGB);
    {
      Graphics sg(&small);
      scale_image(sg, layer, Rect(0, 0, sw, sh), w, h);
    }
    GraphicsState saved = g.Save();
    g.TranslateTransform(box.X, box.Y);
    scale_image(g, small, Rect(0, 0, w, h), sw, sh);
    g.Restore(saved);
  }

  GraphicsState saved = g.Save();
  g.SetTextRenderingHint(hint);
  SolidBrush brush(from_colorref(colour, std::min(value.text_alpha, 254)));
  g.DrawString(text.c_str(), -1, &font, box, &format, &brush);
  g.Restore(saved);
}

SizeF measure_text(const std::wstring& text, const Font& font, float max_width,
                   const StringFormat& format) {
  HDC screen = GetDC(nullptr);
  SizeF size;
  {
    // Lives in an inner block so that it is destroyed before ReleaseDC gives up the DC it works
    // on.
    Graphics g(screen);
    g.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
    RectF bounds;
    const std::wstring plain = plain_line_ends(text);
    g.MeasureString(plain.c_str(), -1, &font, RectF(0, 0, max_width, 100000.f), &format, &bounds);
    size = SizeF(bounds.Width, bounds.Height);
  }
  ReleaseDC(nullptr, screen);
  return size;
}

// ---- images -------------------------------------------------------------------

std::unique_ptr<Bitmap> load_image(const std::string& resource_name) {
  if (resource_name.empty()) return nullptr;
  std::span<const uint8_t> bytes = rt::resource_bytes(resource_name.c_str());
  if (bytes.empty()) return nullptr;
  IStream* stream = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
  if (!stream) return nullptr;
  std::unique_ptr<Bitmap> copy;
  {
    // The inner block ends the decoded bitmap's life before the stream under it is released.
    Bitmap decoded(stream);
    if (decoded.GetLastStatus() == Ok) {
      const int w = static_cast<int>(decoded.GetWidth()), h = static_cast<int>(decoded.GetHeight());
      // A copy of our own: GDI+ may go on reading a decoded image's stream.
      copy = std::make_unique<Bitmap>(w, h, PixelFormat32bppPARGB);
      Graphics g(copy.get());
      // Source copy stores the pixels with their alpha instead of blending them. The explicit
      // pixel sizes below keep the image's own resolution from scaling it.
      g.SetCompositingMode(CompositingModeSourceCopy);
      g.DrawImage(&decoded, Rect(0, 0, w, h), 0, 0, w, h, UnitPixel);
    }
  }
  stream->Release();
  return copy;
}

// A bare string is accepted as well as the object form; anything else gives an empty name, which
// load_image answers with null.
std::string image_name(const nlohmann::json* value) {
  if (!value) return {};
  if (value->is_string()) return value->get<std::string>();
  if (value->is_object()) {
    auto it = value->find("image");
    if (it != value->end() && it->is_string()) return it->get<std::string>();
  }
  return {};
}

void add_rounded_rect(GraphicsPath& path, const RectF& box, float radius) {
  if (radius <= 0) {
    path.AddRectangle(box);
    return;
  }
  const float d = 2 * radius;
  path.AddArc(box.X, box.Y, d, d, 180, 90);
  path.AddArc(box.X + box.Width - d, box.Y, d, d, 270, 90);
  path.AddArc(box.X + box.Width - d, box.Y + box.Height - d, d, d, 0, 90);
  path.AddArc(box.X, box.Y + box.Height - d, d, d, 90, 90);
  path.CloseFigure();
}

void draw_image(Graphics& g, Image& image, const Rect& dest) {
  GraphicsState saved = g.Save();
  scale_image(g, image, dest, static_cast<int>(image.GetWidth()),
              static_cast<int>(image.GetHeight()));
  g.Restore(saved);
}

}  // namespace skin
