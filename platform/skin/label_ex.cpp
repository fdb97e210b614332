// LabelEx: a text with the font value and its glow on a transparent
// background, so that the frame's painting shows through around it.
#include "platform/skin/controls.h"
#include "platform/skin/draw.h"
#include "platform/text.h"

namespace skin {
namespace {

using namespace Gdiplus;

class LabelEx final : public rt::Control {
 public:
  LabelEx(rt::ControlHost& host, const rt::ControlDef& def)
      : box_(static_cast<float>(def.left), static_cast<float>(def.top),
             static_cast<float>(def.width), static_cast<float>(def.height)) {
    const auto& p = def.props;
    text_ = platform::to_wide(prop_text(p, 8), CP_UTF8);
    const int align = static_cast<int>(prop_int(p, 9, 0));
    word_wrap_ = prop_bool(p, 10, true);
    font_value_ = FontValue::from_json(prop(p, 12));
    font_ = make_font(font_value_);
    colour_ = static_cast<COLORREF>(prop_int(p, 13, 0) & 0xFFFFFF);
    background_ = static_cast<uint32_t>(prop_int(p, 14, 0));
    visible_ = def.visible && prop_bool(p, 15, true);
    static constexpr StringAlignment places[3] = {StringAlignmentNear, StringAlignmentCenter,
                                                  StringAlignmentFar};
    const int horizontal = align >= 0 && align < 9 ? align / 3 : 0;
    const int vertical = align >= 0 && align < 9 ? align % 3 : 0;
    format_.SetAlignment(places[horizontal]);
    format_.SetLineAlignment(places[vertical]);
    if (!word_wrap_) format_.SetFormatFlags(StringFormatFlagsNoWrap);
  }

  void paint(HDC dc) override {
    if (!visible_) return;
    Graphics g(dc);
    // A zero alpha byte skips the fill altogether, which leaves what the frame painted; other
    // alphas blend over it.
    if (background_ >> 24) {
      SolidBrush fill(argb(background_));
      g.FillRectangle(&fill, box_);
    }
    draw_text(g, text_, box_, *font_, font_value_, colour_, format_);
  }

 private:
  RectF box_;
  std::wstring text_;
  bool word_wrap_ = true, visible_ = true;
  FontValue font_value_;
  std::unique_ptr<Font> font_;
  COLORREF colour_ = 0;
  uint32_t background_ = 0;  // ARGB; 0 is fully transparent
  StringFormat format_;
};

}  // namespace

std::unique_ptr<rt::Control> create_label_ex(rt::ControlHost& host, const rt::ControlDef& def) {
  return std::make_unique<LabelEx>(host, def);
}

}  // namespace skin
