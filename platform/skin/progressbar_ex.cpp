// ProgressbarEx: a track with a fill of position / maximum of its length.
#include "platform/skin/controls.h"
#include "platform/skin/draw.h"

namespace skin {
namespace {

using namespace Gdiplus;

// The built-in material: a rounded plate, and the track 3 px inside it (the
// plate's 1-px edge and 2 px of margin).
constexpr int kTrackMargin = 3;
constexpr float kPlateCornerRadius = 3.f;
// Edge colour of the plate, then the upper and lower colours of its vertical gradient.
constexpr ARGB kPlateEdge = 0xFF9FB3C9, kPlateTop = 0xFFFFFFFF, kPlateBottom = 0xFFE9EEF3;
constexpr ARGB kTrackTop = 0xFFDCE3EA, kTrackBottom = 0xFFEEF2F6;
constexpr ARGB kFillTop = 0xFF6CBDF2, kFillBottom = 0xFF2A7FCC, kFillShine = 0x80FFFFFF;

enum Direction { from_left = 0, from_right = 1, from_top = 2, from_bottom = 3 };

class ProgressbarEx final : public rt::Control {
 public:
  ProgressbarEx(rt::ControlHost& host, const rt::ControlDef& def)
      : host_(host), box_{def.left, def.top, def.left + def.width, def.top + def.height} {
    const auto& p = def.props;
    maximum_ = static_cast<int32_t>(prop_int(p, 10, 100));
    position_ = clamp(static_cast<int32_t>(prop_int(p, 8, 60)));
    direction_ = static_cast<int>(prop_int(p, 11, from_left));
    visible_ = def.visible && prop_bool(p, 13, true);
  }

  void set_property(int32_t index, int32_t element, rt::ValueCell value) override {
    if (index != 8) return;
    position_ = clamp(value.as_int());
    host_.invalidate(&box_);
    host_.update_now();
  }

  void paint(HDC dc) override {
    if (!visible_) return;
    const int w = box_.right - box_.left, h = box_.bottom - box_.top;
    if (w <= 0 || h <= 0) return;
    Graphics g(dc);

    GraphicsPath plate;
    add_rounded_rect(
        plate, RectF(static_cast<REAL>(box_.left), static_cast<REAL>(box_.top), w - 1.f, h - 1.f),
        kPlateCornerRadius);
    {
      GraphicsState saved = g.Save();
      g.SetSmoothingMode(SmoothingModeAntiAlias);
      LinearGradientBrush fill(Point(0, box_.top), Point(0, box_.bottom), Color(kPlateTop),
                               Color(kPlateBottom));
      g.FillPath(&fill, &plate);
      Pen edge(Color(kPlateEdge), 1.f);
      g.DrawPath(&edge, &plate);
      g.Restore(saved);
    }

    const Rect track(box_.left + kTrackMargin, box_.top + kTrackMargin, w - 2 * kTrackMargin,
                     h - 2 * kTrackMargin);
    if (track.Width <= 0 || track.Height <= 0) return;
    LinearGradientBrush groove(Point(0, track.Y), Point(0, track.GetBottom()), Color(kTrackTop),
                               Color(kTrackBottom));
    g.FillRectangle(&groove, track);

    const Rect filled = fill_rect(track);
    if (filled.Width <= 0 || filled.Height <= 0) return;
    LinearGradientBrush fill(Point(0, track.Y - 1), Point(0, track.GetBottom() + 1),
                             Color(kFillTop), Color(kFillBottom));
    g.FillRectangle(&fill, filled);
    SolidBrush shine{Color(kFillShine)};
    g.FillRectangle(&shine, filled.X, filled.Y, filled.Width, 1);
  }

 private:
  int32_t clamp(int32_t v) const {
    if (v < 0) return 0;
    if (v > maximum_) return maximum_;
    return v;
  }

  // position / maximum of the track, from the end the direction names.
  Rect fill_rect(const Rect& t) const {
    auto share = [&](int length) { return maximum_ > 0 ? MulDiv(length, position_, maximum_) : 0; };
    switch (direction_) {
      case from_right: {
        const int n = share(t.Width);
        return Rect(t.GetRight() - n, t.Y, n, t.Height);
      }
      case from_top:
        return Rect(t.X, t.Y, t.Width, share(t.Height));
      case from_bottom: {
        const int n = share(t.Height);
        return Rect(t.X, t.GetBottom() - n, t.Width, n);
      }
      default:
        return Rect(t.X, t.Y, share(t.Width), t.Height);
    }
  }

  rt::ControlHost& host_;
  RECT box_;
  int32_t maximum_ = 100, position_ = 60;
  int direction_ = from_left;
  bool visible_ = true;
};

}  // namespace

std::unique_ptr<rt::Control> create_progressbar_ex(rt::ControlHost& host,
                                                   const rt::ControlDef& def) {
  return std::make_unique<ProgressbarEx>(host, def);
}

}  // namespace skin
