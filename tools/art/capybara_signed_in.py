#!/usr/bin/env python3
"""Draws the capybara scenes of the signed-in screens, in the splash capybara's style.

    python3 tools/art/capybara_signed_in.py app/assets/images

writes, into the given folder:
  capybara_main.gif      home tab: the capybara resting behind a green shield, 240 x 240, looping
  capybara_logout.png    logout dialog: the capybara waving goodbye with its suitcase (2x: 320 x 320)
  capybara_delete.png    delete dialog: the capybara beside a bin with a crumpled page (2x: 320 x 320)
  capybara_error.png     server list error: the capybara with an unplugged cable (2x: 320 x 320)
  avatar_placeholder.png profile row without a photo: the capybara's face in a circle (2x: 96 x 96)

It reuses the drawing primitives and the capybara of capybara_with_oranges.py; images are drawn at
four (GIF) or eight (PNG) times the final design size and scaled down, which smooths the edges.
Needs Pillow (Debian package python3-pil); run with /usr/bin/python3.
"""

import math
import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capybara_with_oranges as cap  # noqa: E402

GREEN = (0x84, 0xB8, 0x4C)
GREEN_DARK = (0x5E, 0x8E, 0x2F)
GREEN_LIGHT = (0xE6, 0xF1, 0xDB)
RED = (0xE2, 0x5A, 0x5A)
RED_LIGHT = (0xFC, 0xEB, 0xEB)
GREY = (0xC9, 0xC9, 0xCE)
GREY_DARK = (0x8E, 0x8E, 0x96)
BROWN = (0x9B, 0x62, 0x3A)
PAPER = (0xF6, 0xF3, 0xEC)


def capybara(p, t, blink=False, hx_shift=0, orange_on_head=True):
    """The splash capybara (body, head, face) at phase t in [0, 1); the painter's coordinates are
    the splash's 240-unit square."""
    wave = math.sin(2 * math.pi * t)
    breathe = 1.3 * wave
    bob = 1.5 * math.sin(2 * math.pi * t + 0.6)
    INK, FUR, FUR_SHADE, SNOUT, NOSE = cap.INK, cap.FUR, cap.FUR_SHADE, cap.SNOUT, cap.NOSE
    body_cy = 160 - breathe * 0.5
    p.shape(cap.superellipse_points(104, body_cy, 76, 42 + breathe, 2.3), FUR)
    p.shape(cap.superellipse_points(118, body_cy + 30, 52, 9, 2.2), FUR_SHADE, outline=None)
    p.ellipse(58, body_cy + 6, 30, 30 + breathe * 0.5, FUR_SHADE, outline=None)
    p.ellipse(56, body_cy + 4, 26, 26 + breathe * 0.5, FUR, outline=None)
    p.arc(56, body_cy + 4, 26, 26, 200, 330, FUR_SHADE, 2.2)
    p.ellipse(66, 199, 17, 7, FUR_SHADE)
    p.shape(cap.superellipse_points(150, 190, 10, 14, 2.4), FUR_SHADE)
    p.ellipse(154, 201, 13, 6, FUR_SHADE)
    for toe in (-4, 1, 6):
        p.line([(154 + toe, 199), (154 + toe, 203)], INK, 1.0)
    hx, hy = 162 + hx_shift, 110 + bob
    tilt = 0.12
    p.ellipse(hx - 26, hy - 32, 9, 8, FUR_SHADE, angle=-0.3)
    p.ellipse(hx - 26, hy - 31, 4.5, 3.8, cap.EAR_INNER, outline=None, angle=-0.3)
    p.shape(cap.superellipse_points(hx, hy, 46, 33, 2.5, tilt), FUR)
    p.shape(cap.superellipse_points(hx + 28, hy + 9, 21, 25, 2.6, tilt), SNOUT, outline=None)
    p.ellipse(hx + 40, hy - 1, 7, 5.5, NOSE, outline=None, angle=tilt)
    p.line([(hx + 41, hy - 2), (hx + 44, hy + 1)], (150, 110, 80), 1.2)
    p.arc(hx + 34, hy + 18, 8, 5, 30, 150, INK, 1.8)
    p.ellipse(hx + 8, hy + 12, 8, 4.5, cap.BLUSH, outline=None)
    ex, ey = hx + 2, hy - 12
    if blink:
        p.arc(ex, ey - 1, 6, 3.8, 20, 160, INK, 2.2)
    else:
        p.ellipse(ex, ey, 5.0, 5.8, INK, outline=None)
        p.ellipse(ex + 1.6, ey - 2.0, 1.7, 1.7, cap.WHITE, outline=None)
        p.arc(ex, ey - 3.2, 7, 5, 200, 340, INK, 1.6)
    if orange_on_head:
        cap.orange(p, hx - 4, hy - 51, 18, leaf_angle=-0.5 + 0.35 * wave)
    return hx, hy


def shield(p, cx, cy, s, glow=0.0):
    """A rounded shield with a check mark, the sign of a protected connection."""
    pts = []
    n = 60
    for i in range(n + 1):  # upper edge: a shallow arc
        u = i / n
        x = cx - s + 2 * s * u
        y = cy - s * 1.05 + s * 0.12 * math.sin(math.pi * u) * -1
        pts.append((x, y))
    for i in range(1, n + 1):  # right flank down to the point
        u = i / n
        x = cx + s * (1 - u) * (1 - 0.15 * u)
        y = cy - s * 1.05 + s * 2.3 * (1 - (1 - u) ** 1.7)
        pts.append((x, y))
    for i in range(1, n):  # left flank back up
        u = 1 - i / n
        x = cx - s * (1 - u) * (1 - 0.15 * u)
        y = cy - s * 1.05 + s * 2.3 * (1 - (1 - u) ** 1.7)
        pts.append((x, y))
    if glow > 0:
        for k in range(3, 0, -1):
            grow = 1 + 0.06 * k * glow
            ring = [(cap.px(cx + (x - cx) * grow), cap.px(cy + (y - cy) * grow)) for x, y in pts]
            a = 1 - 0.25 * k
            colour = tuple(int(c * a + w * (1 - a)) for c, w in zip(GREEN_LIGHT, p.background))
            p.draw.polygon(ring, fill=colour)
    p.shape([(cap.px(x), cap.px(y)) for x, y in pts], GREEN, cap.INK, 2.4)
    inner = [(cap.px(cx + (x - cx) * 0.72), cap.px(cy - s * 0.08 + (y - cy) * 0.72)) for x, y in pts]
    p.draw.polygon(inner, fill=(0x9C, 0xCB, 0x68))
    p.line([(cx - s * 0.42, cy - s * 0.05), (cx - s * 0.08, cy + s * 0.32), (cx + s * 0.48, cy - s * 0.38)],
           cap.WHITE, 4.2)


class Canvas(cap.Painter):
    def __init__(self, background):
        self.background = background
        self.image = Image.new("RGB", (cap.px(cap.SIZE), cap.px(cap.SIZE)), background)
        self.draw = ImageDraw.Draw(self.image)


def main_frame(i, frames):
    t = i / frames
    p = Canvas(cap.WHITE)
    p.ellipse(118, 206, 96, 10, (236, 236, 238), outline=None)
    glow = 0.5 + 0.5 * math.sin(2 * math.pi * t)
    capybara(p, t, blink=i in (13, 14))
    shield(p, 40, 160, 26, glow)
    cap.orange(p, 206, 190, 16, leaf_angle=-0.9 - 0.15 * math.sin(2 * math.pi * t))
    cap.sparkle(p, 20, 104, 6 * max(0.0, math.sin(2 * math.pi * t)), GREEN)
    cap.sparkle(p, 76, 112, 5 * max(0.0, math.sin(2 * math.pi * t + math.pi)), GREEN)
    return p.image.resize((cap.SIZE, cap.SIZE), Image.LANCZOS)


def write_main_gif(path, frames=16):
    images = [main_frame(i, frames) for i in range(frames)]
    sheet = Image.new("RGB", (cap.SIZE * frames, cap.SIZE), cap.WHITE)
    for k, f in enumerate(images):
        sheet.paste(f, (k * cap.SIZE, 0))
    palette = sheet.quantize(colors=96, method=Image.MEDIANCUT, dither=Image.NONE)
    indexed = [f.quantize(palette=palette, dither=Image.NONE) for f in images]
    background = indexed[0].getpixel((0, 0))
    for f in indexed:
        colours = f.getpalette()
        colours[background * 3:background * 3 + 3] = cap.WHITE
        f.putpalette(colours)
    indexed[0].save(path, save_all=True, append_images=indexed[1:], duration=110, loop=0,
                    optimize=True, disposal=1)


def suitcase(p, cx, cy):
    p.shape([(cap.px(x), cap.px(y)) for x, y in
             cap_rect(cx - 22, cy - 16, cx + 22, cy + 16, 5)], BROWN, cap.INK, 2.2)
    p.arc(cx, cy - 16, 9, 8, 180, 360, cap.INK, 2.6)
    p.line([(cx - 22, cy - 2), (cx + 22, cy - 2)], cap.INK, 1.6)
    p.ellipse(cx, cy - 2, 3, 3, (236, 164, 18))


def cap_rect(x0, y0, x1, y1, r, n=8):
    pts = []
    corners = ((x1 - r, y0 + r, -90), (x1 - r, y1 - r, 0), (x0 + r, y1 - r, 90), (x0 + r, y0 + r, 180))
    for cx, cy, start in corners:
        for k in range(n + 1):
            a = math.radians(start + 90 * k / n)
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def still(draw_scene, path, out_size=320):
    saved = cap.SCALE
    cap.SCALE = 8
    p = Canvas(cap.WHITE)
    draw_scene(p)
    image = p.image.resize((out_size, out_size), Image.LANCZOS).convert("RGBA")
    # White becomes transparent so the picture sits on any white surface without a box.
    pixels = image.load()
    for y in range(out_size):
        for x in range(out_size):
            r, g, b, a = pixels[x, y]
            if r > 250 and g > 250 and b > 250:
                pixels[x, y] = (r, g, b, 0)
    image.save(path, optimize=True)
    cap.SCALE = saved


def logout_scene(p):
    p.ellipse(118, 206, 96, 10, (236, 236, 238), outline=None)
    hx, hy = capybara(p, 0.1, orange_on_head=True)
    suitcase(p, 36, 186)
    # A raised paw waving goodbye, with motion lines.
    p.ellipse(212, 78, 10, 12, cap.FUR_SHADE, angle=0.4)
    p.line([(200, 96), (210, 84)], cap.FUR_SHADE, 7)
    for k, r in enumerate((18, 24)):
        p.arc(212, 78, r, r, -70, -10, cap.INK, 1.6)
        p.arc(212, 78, r, r, 170, 230, cap.INK, 1.6)


def delete_scene(p):
    p.ellipse(118, 206, 96, 10, (236, 236, 238), outline=None)
    capybara(p, 0.3, blink=True, orange_on_head=False)
    p.ellipse(36, 206, 30, 6, (226, 226, 230), outline=None)
    # A bin with a lid, and a crumpled page dropping into it.
    bx, by = 38, 172
    body = [(bx - 20, by - 22), (bx + 20, by - 22), (bx + 16, by + 32), (bx - 16, by + 32)]
    p.shape([(cap.px(x), cap.px(y)) for x, y in body], RED_LIGHT, cap.INK, 2.2)
    for dx in (-8, 0, 8):
        p.line([(bx + dx, by - 14), (bx + dx * 0.85, by + 24)], RED, 2.0)
    lid = cap_rect(bx - 24, by - 30, bx + 24, by - 22, 3)
    p.shape([(cap.px(x), cap.px(y)) for x, y in lid], RED, cap.INK, 2.2)
    p.shape([(cap.px(x), cap.px(y)) for x, y in cap_rect(bx - 6, by - 35, bx + 6, by - 30, 2)], RED, cap.INK, 2.0)
    page = [(40, 104), (56, 100), (62, 112), (54, 124), (40, 122), (34, 112)]
    p.shape([(cap.px(x), cap.px(y)) for x, y in page], PAPER, cap.INK, 1.8)
    p.line([(42, 110), (52, 108)], GREY_DARK, 1.2)
    p.line([(41, 116), (54, 117)], GREY_DARK, 1.2)
    for y in (130, 138):
        p.line([(48, y), (48, y + 4)], GREY_DARK, 1.2)


def error_scene(p):
    p.ellipse(118, 206, 96, 10, (236, 236, 238), outline=None)
    capybara(p, 0.6, orange_on_head=False)
    # An unplugged cable: a plug on the ground and a socket end, apart, with a spark between.
    p.line([(8, 200), (24, 196), (34, 188)], GREY_DARK, 3.2)
    p.shape([(cap.px(x), cap.px(y)) for x, y in cap_rect(30, 176, 48, 192, 4)], GREY, cap.INK, 2.0)
    p.line([(48, 180), (55, 180)], cap.INK, 2.4)
    p.line([(48, 188), (55, 188)], cap.INK, 2.4)
    p.shape([(cap.px(x), cap.px(y)) for x, y in cap_rect(68, 174, 86, 194, 4)], GREY, cap.INK, 2.0)
    p.line([(86, 184), (100, 186), (108, 196)], GREY_DARK, 3.2)
    cap.sparkle(p, 62, 170, 7, (236, 164, 18))
    # A question mark above the head.
    p.arc(150, 40, 9, 9, 180, 400, RED, 4.0)
    p.line([(158, 46), (152, 56), (152, 60)], RED, 4.0)
    p.ellipse(152, 69, 2.6, 2.6, RED, outline=None)


def avatar(path, out_size=96):
    saved_size, saved_scale = cap.SIZE, cap.SCALE
    cap.SCALE = 8
    p = Canvas(GREEN_LIGHT)
    # The face, close up: the head of the capybara fills the circle.
    hx, hy = 128, 140
    p.ellipse(hx - 50, hy - 66, 18, 16, cap.FUR_SHADE, angle=-0.3)
    p.ellipse(hx - 50, hy - 64, 9, 8, cap.EAR_INNER, outline=None, angle=-0.3)
    p.ellipse(hx + 38, hy - 70, 16, 15, cap.FUR_SHADE, angle=0.3)
    p.shape(cap.superellipse_points(hx, hy, 84, 68, 2.5), cap.FUR, cap.INK, 4.5)
    p.shape(cap.superellipse_points(hx, hy + 30, 52, 38, 2.4), cap.SNOUT, None)
    p.ellipse(hx - 16, hy + 16, 7, 6, cap.NOSE, outline=None)
    p.ellipse(hx + 16, hy + 16, 7, 6, cap.NOSE, outline=None)
    p.arc(hx, hy + 40, 14, 8, 30, 150, cap.INK, 3.2)
    for ex in (hx - 40, hx + 40):
        p.ellipse(ex, hy - 20, 9, 10, cap.INK, outline=None)
        p.ellipse(ex + 3, hy - 24, 3, 3, cap.WHITE, outline=None)
    image = p.image.resize((out_size, out_size), Image.LANCZOS).convert("RGBA")
    mask = Image.new("L", (out_size * 4, out_size * 4), 0)
    ImageDraw.Draw(mask).ellipse([0, 0, out_size * 4 - 1, out_size * 4 - 1], fill=255)
    image.putalpha(mask.resize((out_size, out_size), Image.LANCZOS))
    image.save(path, optimize=True)
    cap.SIZE, cap.SCALE = saved_size, saved_scale


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    write_main_gif(os.path.join(out, "capybara_main.gif"))
    still(logout_scene, os.path.join(out, "capybara_logout.png"))
    still(delete_scene, os.path.join(out, "capybara_delete.png"))
    still(error_scene, os.path.join(out, "capybara_error.png"))
    avatar(os.path.join(out, "avatar_placeholder.png"))


if __name__ == "__main__":
    main()
