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
    FUR_SHADE, INK, WHITE, capybara, orange, px, superellipse_points,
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
