#!/usr/bin/env python3
"""Draws the sign-in picture and the security warning's animation with the splash's capybara.

The capybara is the one of capybara_with_oranges.py (same shapes, palette and outline), drawn on a
transparent layer and set into a scene with its props:

  capybara_login.png      the capybara with its orange, holding up a letter (sign-in by e-mail);
                          500 x 380 px, shown at 250 x 190 design units (2x), transparent.
  capybara_security.gif   the capybara, worried, beside an open padlock with a pulsing red
                          warning badge; 480 x 400 px (2x), 12 frames, on the page's white.

    /usr/bin/python3 tools/art/capybara_scenes.py app/assets/images [contact-sheet.png]

Needs Pillow (Debian package python3-pil).
"""

import math
import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capybara_with_oranges as base  # noqa: E402
from capybara_with_oranges import (  # noqa: E402
    BELLY, BLUSH, EAR_INNER, FUR, FUR_SHADE, INK, NOSE, SNOUT, WHITE, orange, px,
    superellipse_points, ellipse_points,
)

ALERT = (0xE2, 0x5A, 0x5A)
ALERT_LIGHT = (0xF4, 0xB4, 0xB4)
GREEN = (0x84, 0xB8, 0x4C)
STEEL = (196, 202, 212)
STEEL_DARK = (150, 158, 170)
GOLD = (246, 196, 84)
GOLD_DARK = (214, 156, 40)
PAPER = (255, 252, 244)
PAPER_SHADE = (236, 228, 210)
SWEAT = (150, 200, 240)
SHADOW = (232, 226, 218)


class Layer(base.Painter):
    """The splash's painter on a transparent canvas of any size (in design units)."""

    def __init__(self, width, height, background=(0, 0, 0, 0)):
        self.width, self.height = width, height
        self.image = Image.new("RGBA", (px(width), px(height)), background)
        self.draw = ImageDraw.Draw(self.image)

    def result(self, scale=2):
        return self.image.resize((self.width * scale, self.height * scale), Image.LANCZOS)


def capybara(p, dx=0.0, dy=0.0, mood="content", breathe=0.0, bob=0.0, blink=False, hop=0.0, wave=0.0,
             head_orange=True):
    """The splash capybara (sitting, facing right), shifted by (dx, dy) design units."""
    def sx(x):
        return x + dx

    def sy(y):
        return y + dy

    body_cy = sy(160 - breathe * 0.5)
    p.shape(superellipse_points(sx(104), body_cy, 76, 42 + breathe, 2.3), FUR)
    p.shape(superellipse_points(sx(118), body_cy + 30, 52, 9, 2.2), FUR_SHADE, outline=None)
    p.ellipse(sx(58), body_cy + 6, 30, 30 + breathe * 0.5, FUR_SHADE, outline=None)
    p.ellipse(sx(56), body_cy + 4, 26, 26 + breathe * 0.5, FUR, outline=None)
    p.arc(sx(56), body_cy + 4, 26, 26, 200, 330, FUR_SHADE, 2.2)
    p.ellipse(sx(66), sy(199), 17, 7, FUR_SHADE)
    p.shape(superellipse_points(sx(150), sy(190), 10, 14, 2.4), FUR_SHADE)
    p.ellipse(sx(154), sy(201), 13, 6, FUR_SHADE)
    for toe in (-4, 1, 6):
        p.line([(sx(154 + toe), sy(199)), (sx(154 + toe), sy(203))], INK, 1.0)

    hx, hy = sx(162), sy(110 + bob)
    tilt = 0.12
    p.ellipse(hx - 26, hy - 32, 9, 8, FUR_SHADE, angle=-0.3)
    p.ellipse(hx - 26, hy - 31, 4.5, 3.8, EAR_INNER, outline=None, angle=-0.3)
    p.shape(superellipse_points(hx, hy, 46, 33, 2.5, tilt), FUR)
    p.shape(superellipse_points(hx + 28, hy + 9, 21, 25, 2.6, tilt), SNOUT, outline=None)
    p.ellipse(hx + 40, hy - 1, 7, 5.5, NOSE, outline=None, angle=tilt)
    p.line([(hx + 41, hy - 2), (hx + 44, hy + 1)], (150, 110, 80), 1.2)
    if mood == "worried":
        p.arc(hx + 34, hy + 22, 7, 4, 200, 340, INK, 1.8)             # a small frown
    else:
        p.arc(hx + 34, hy + 18, 8, 5, 30, 150, INK, 1.8)              # content smile
    p.ellipse(hx + 8, hy + 12, 8, 4.5, BLUSH, outline=None)

    ex, ey = hx + 2, hy - 12
    if blink:
        p.arc(ex, ey - 1, 6, 3.8, 20, 160, INK, 2.2)
    else:
        open_eye = 6.4 if mood == "worried" else 5.8
        p.ellipse(ex, ey, 5.0, open_eye, INK, outline=None)
        p.ellipse(ex + 1.6, ey - 2.0, 1.7, 1.7, WHITE, outline=None)
        if mood == "worried":
            # A raised, slanted brow instead of the sleepy lid.
            p.line([(ex - 7, ey - 9), (ex + 6, ey - 13)], INK, 1.8)
        else:
            p.arc(ex, ey - 3.2, 7, 5, 200, 340, INK, 1.6)

    if head_orange:
        o_r = 18
        oy = hy - 33 - o_r - 10 * hop
        p.ellipse(hx - 4, hy - 32, 14 - 6 * hop, 2.5, FUR_SHADE, outline=None)
        orange(p, hx - 4, oy, o_r, leaf_angle=-0.5 + 0.35 * wave)
    return hx, hy


def letter(p, cx, cy, w, h, angle=0.0):
    """An envelope with an orange wax seal, tilted by `angle` radians."""
    ca, sa = math.cos(angle), math.sin(angle)

    def pt(x, y):
        return (px(cx + x * ca - y * sa), px(cy + x * sa + y * ca))

    body = [pt(-w / 2, -h / 2), pt(w / 2, -h / 2), pt(w / 2, h / 2), pt(-w / 2, h / 2)]
    p.shape(body, PAPER)
    flap = [pt(-w / 2, -h / 2), pt(0, h * 0.12), pt(w / 2, -h / 2)]
    p.draw.line(flap, fill=INK, width=int(px(2.0)), joint="curve")
    p.draw.line([pt(-w / 2, h / 2), pt(-w * 0.12, h * 0.02)], fill=PAPER_SHADE, width=int(px(1.6)))
    p.draw.line([pt(w / 2, h / 2), pt(w * 0.12, h * 0.02)], fill=PAPER_SHADE, width=int(px(1.6)))
    sx_, sy_ = cx + 0 * ca - (h * 0.1) * sa, cy + 0 * sa + (h * 0.1) * ca
    p.ellipse(sx_, sy_, 6, 6, base.ORANGE)
    p.ellipse(sx_ - 1.5, sy_ - 1.5, 1.8, 1.4, base.ORANGE_LIGHT, outline=None)


def padlock(p, cx, cy, size, open_amount=1.0):
    """A padlock whose shackle is lifted and turned open (open_amount 0..1)."""
    bw, bh = size, size * 0.8
    lift = 9 * open_amount
    # Shackle: an arch standing on the body's left leg, its right leg out of the body.
    sh_cx, sh_top = cx - bw * 0.02, cy - bh * 0.5 - size * 0.52 - lift
    r = bw * 0.3
    pts = []
    for i in range(25):
        t = math.pi + math.pi * i / 24
        pts.append((sh_cx + r * math.cos(t), sh_top + r + r * math.sin(t)))
    legs = [(sh_cx - r, cy - bh * 0.5 + 2)] + pts + [(sh_cx + r, sh_top + r + size * 0.12)]
    p.line(legs, INK, 9.5)
    p.line(legs, STEEL_DARK, 6.5)
    p.line([(x - 0.8, y - 0.8) for x, y in pts[4:14]], STEEL, 2.0)
    # Body.
    p.shape(superellipse_points(cx, cy, bw / 2, bh / 2, 4.5), GOLD)
    p.shape(superellipse_points(cx, cy + bh * 0.3, bw / 2 - 3, bh * 0.14, 3.0), GOLD_DARK, outline=None)
    p.ellipse(cx - bw * 0.28, cy - bh * 0.24, bw * 0.08, bh * 0.1, (255, 226, 150), outline=None)
    # Keyhole.
    p.ellipse(cx, cy - 3, 5, 5, INK, outline=None)
    p.shape([(px(cx - 3), px(cy - 1)), (px(cx + 3), px(cy - 1)), (px(cx + 4), px(cy + 11)),
             (px(cx - 4), px(cy + 11))], INK, outline=None)


def warning_badge(p, cx, cy, r):
    """A red round badge with a white exclamation mark."""
    if r <= 0.5:
        return
    p.ellipse(cx, cy, r, r, ALERT, outline=INK, width=2.0)
    p.line([(cx, cy - r * 0.48), (cx, cy + r * 0.12)], WHITE, max(1.0, r * 0.24))
    p.ellipse(cx, cy + r * 0.46, r * 0.13, r * 0.13, WHITE, outline=None)


def sweat_drop(p, cx, cy, s):
    if s <= 0.2:
        return
    pts = []
    for i in range(40):
        t = 2 * math.pi * i / 40
        x = 3.2 * s * math.sin(t) * (1 - 0.55 * (1 + math.cos(t)) / 2 * 0)
        y = -5.5 * s * math.cos(t)
        w = 1.0 if math.cos(t) < 0 else (1 - 0.9 * math.cos(t) ** 3)
        pts.append((px(cx + x * w), px(cy + y * (0.7 if math.cos(t) < 0 else 1.0))))
    p.shape(pts, SWEAT, INK, 1.4)


def login_picture():
    p = Layer(250, 190)
    p.ellipse(128, 180, 100, 8, SHADOW + (255,), outline=None)
    capybara(p, dx=-14, dy=-22, mood="content", breathe=0.4, bob=0.2)
    orange(p, 26, 170, 11, leaf_angle=-2.2)
    letter(p, 206, 140, 48, 33, angle=-0.18)
    # The front paw holding the letter up.
    p.ellipse(186, 157, 8, 6, FUR_SHADE)
    return p.result(2)


def security_frame(i, frames):
    t = i / frames
    wave = math.sin(2 * math.pi * t)
    p = Layer(240, 200, (255, 255, 255, 255))
    p.ellipse(110, 192, 100, 8, SHADOW, outline=None)
    # The capybara trembles a little and looks toward the lock.
    shake = 0.8 * math.sin(4 * math.pi * t)
    capybara(p, dx=-24 + shake, dy=-14, mood="worried", breathe=0.6 * wave, bob=0.6 * wave,
             blink=i in (8,), wave=wave)
    sweat_drop(p, 170 + shake, 72, 1.0 + 0.12 * wave)
    padlock(p, 196, 160, 48)
    pulse = 0.5 + 0.5 * math.sin(2 * math.pi * t)
    warning_badge(p, 216, 110, 12 + 2.4 * pulse)
    return p.result(2).convert("RGB")


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else "."
    login_picture().save(os.path.join(out_dir, "capybara_login.png"), optimize=True)

    frames_n = 12
    frames = [security_frame(i, frames_n) for i in range(frames_n)]
    w, h = frames[0].size
    sheet = Image.new("RGB", (w * frames_n, h), (255, 255, 255))
    for k, f in enumerate(frames):
        sheet.paste(f, (k * w, 0))
    palette = sheet.quantize(colors=128, method=Image.MEDIANCUT, dither=Image.NONE)
    indexed = [f.quantize(palette=palette, dither=Image.NONE) for f in frames]
    background = indexed[0].getpixel((0, 0))
    for f in indexed:
        colours = f.getpalette()
        colours[background * 3:background * 3 + 3] = [255, 255, 255]
        f.putpalette(colours)
    indexed[0].save(os.path.join(out_dir, "capybara_security.gif"), save_all=True, append_images=indexed[1:],
                    duration=110, loop=0, optimize=True, disposal=1)
    if len(sys.argv) > 2:
        sheet.save(sys.argv[2])


if __name__ == "__main__":
    main()
