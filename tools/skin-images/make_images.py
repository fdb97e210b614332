#!/usr/bin/python3
"""Makes the skin's images in updater/windows/images/ from code.

The caption icon is a baseline JPEG (JFIF, three components); the caption
buttons are 30 x 30 palette PNGs whose palettes hold exactly the number of
colours the materials are declared with (4 or 16), transparency in tRNS.
Shapes are drawn at eight times their size and reduced, so diagonal strokes
get smooth edges; the quantizer then folds the edge shades into the palette.

Run it from anywhere: tools/skin-images/make_images.py [OUTPUT_DIR]
"""
import os
import sys

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                      os.path.join(HERE, "..", "..", "updater", "windows", "images"))
SS = 8          # supersampling factor
SIZE = 30       # caption buttons are square

GLYPH = (52, 64, 78, 255)          # at rest and under the mouse
GLYPH_PRESSED = (22, 32, 44, 255)
HOT_FILL = (214, 230, 247, 255)
HOT_EDGE = (150, 182, 219, 255)
PRESSED_FILL = (170, 199, 234, 255)
PRESSED_EDGE = (112, 150, 198, 255)
CLOSE_HOT = (229, 72, 77, 255)
CLOSE_PRESSED = (184, 38, 43, 255)
WHITE = (255, 255, 255, 255)


def new_canvas():
    return Image.new("RGBA", (SIZE * SS, SIZE * SS), (0, 0, 0, 0))


def plate(img, fill, edge, crisp):
    """The rounded plate behind a hot or pressed glyph, 2 px inside the button."""
    d = ImageDraw.Draw(img)
    if crisp:  # drawn at pixel scale later; here only remember the colours
        return
    d.rounded_rectangle([2 * SS, 2 * SS, (SIZE - 2) * SS - 1, (SIZE - 2) * SS - 1],
                        radius=4 * SS, fill=edge)
    d.rounded_rectangle([3 * SS, 3 * SS, (SIZE - 3) * SS - 1, (SIZE - 3) * SS - 1],
                        radius=3 * SS, fill=fill)


def reduce(img):
    return img.resize((SIZE, SIZE), Image.LANCZOS)


def to_palette(rgba, colours):
    """A P image with exactly `colours` palette entries (RGBA palette)."""
    q = rgba.quantize(colors=colours, method=Image.Quantize.FASTOCTREE)
    pal = q.getpalette("RGBA")[: colours * 4]
    used = len(pal) // 4
    pal += [0, 0, 0, 0] * (colours - used)
    out = Image.new("P", rgba.size)
    out.putdata(list(q.getdata()))
    out.putpalette(pal, rawmode="RGBA")
    return out


def crisp_image(draw_fn, fill=None, edge=None):
    """Pixel-exact drawing (no shades), for the 4-colour palettes."""
    img = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    if fill is not None:
        d.rounded_rectangle([2, 2, SIZE - 3, SIZE - 3], radius=3, fill=edge)
        d.rounded_rectangle([3, 3, SIZE - 4, SIZE - 4], radius=2, fill=fill)
    draw_fn(d)
    return img


def save_png(img, name, colours):
    p = to_palette(img, colours)
    bits = {4: 2, 16: 4}[colours]
    p.save(os.path.join(OUT, name + ".png"), bits=bits, optimize=False)


# ---- glyphs ---------------------------------------------------------------

def minimise_glyph(colour):
    def draw(d):
        d.rectangle([10, 18, 19, 19], fill=colour)
    return draw


def maximise_glyph(colour):
    def draw(d):
        d.rectangle([10, 10, 19, 19], outline=colour)
        d.rectangle([10, 11, 19, 11], fill=colour)  # the heavier top edge
    return draw


def restore_glyph_ss(d, colour):
    s = SS
    # the window behind: only its top and right edges show
    d.rectangle([12 * s, 8 * s, 21 * s - 1, 10 * s - 1], fill=colour)
    d.rectangle([21 * s - s, 8 * s, 21 * s - 1, 17 * s - 1], fill=colour)
    # the window in front
    d.rectangle([9 * s, 12 * s, 18 * s - 1, 21 * s - 1], outline=colour, width=s)
    d.rectangle([9 * s, 12 * s, 18 * s - 1, 14 * s - 1], fill=colour)


def close_glyph_ss(d, colour):
    s = SS
    w = int(1.7 * s)
    d.line([(10 * s, 10 * s), (20 * s, 20 * s)], fill=colour, width=w)
    d.line([(20 * s, 10 * s), (10 * s, 20 * s)], fill=colour, width=w)


def smooth_image(glyph_fn, glyph_colour, fill=None, edge=None):
    img = new_canvas()
    if fill is not None:
        plate(img, fill, edge, crisp=False)
    glyph_fn(ImageDraw.Draw(img), glyph_colour)
    return reduce(img)


def maximise_glyph_ss(d, colour):
    s = SS
    d.rectangle([10 * s, 10 * s, 20 * s - 1, 20 * s - 1], outline=colour, width=s)
    d.rectangle([10 * s, 10 * s, 20 * s - 1, 12 * s - 1], fill=colour)


# ---- the caption icon -------------------------------------------------------

def caption_icon():
    n = 48 * SS
    img = Image.new("RGB", (n, n))
    d = ImageDraw.Draw(img)
    top, bottom = (38, 150, 214), (14, 86, 150)
    for y in range(n):
        t = y / (n - 1)
        d.line([(0, y), (n, y)], fill=tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)))
    s = SS
    # an arrow rising out of a tray: the update coming in
    d.polygon([(24 * s, 6 * s), (39 * s, 22 * s), (30 * s, 22 * s), (30 * s, 33 * s),
               (18 * s, 33 * s), (18 * s, 22 * s), (9 * s, 22 * s)], fill=(255, 255, 255))
    d.rectangle([9 * s, 37 * s, 39 * s - 1, 42 * s - 1], fill=(255, 255, 255))
    d.rectangle([0, 0, n - 1, n - 1], outline=(10, 62, 110), width=2 * s)
    icon = img.resize((48, 48), Image.LANCZOS)
    icon.save(os.path.join(OUT, "caption_icon.jpg"), "JPEG", quality=92,
              subsampling=0, progressive=False, optimize=False)


def main():
    os.makedirs(OUT, exist_ok=True)
    caption_icon()

    save_png(crisp_image(minimise_glyph(GLYPH)), "btn_min_0", 4)
    save_png(crisp_image(minimise_glyph(GLYPH), HOT_FILL, HOT_EDGE), "btn_min_1", 4)
    save_png(crisp_image(minimise_glyph(GLYPH_PRESSED), PRESSED_FILL, PRESSED_EDGE), "btn_min_2", 4)

    save_png(crisp_image(maximise_glyph(GLYPH)), "btn_max_0", 4)
    save_png(crisp_image(maximise_glyph(GLYPH), HOT_FILL, HOT_EDGE), "btn_max_1", 4)
    save_png(smooth_image(maximise_glyph_ss, GLYPH_PRESSED, PRESSED_FILL, PRESSED_EDGE), "btn_max_2", 16)

    save_png(smooth_image(restore_glyph_ss, GLYPH), "btn_restore_0", 16)
    save_png(smooth_image(restore_glyph_ss, GLYPH, HOT_FILL, HOT_EDGE), "btn_restore_1", 16)
    save_png(smooth_image(restore_glyph_ss, GLYPH_PRESSED, PRESSED_FILL, PRESSED_EDGE), "btn_restore_2", 16)

    save_png(smooth_image(close_glyph_ss, GLYPH), "btn_close_0", 16)
    save_png(smooth_image(close_glyph_ss, WHITE, CLOSE_HOT, CLOSE_HOT), "btn_close_1", 16)
    save_png(smooth_image(close_glyph_ss, WHITE, CLOSE_PRESSED, CLOSE_PRESSED), "btn_close_2", 16)


if __name__ == "__main__":
    main()
