#!/usr/bin/env python3
"""Draws the splash animation: a capybara with an orange on its head and oranges at its feet.

Every frame is drawn as vector-like shapes (parametric ellipses and superellipses turned into
polygons) at four times the final size and scaled down, which smooths the edges. All frames share
one palette so the loop does not flicker.

    python3 tools/art/capybara_with_oranges.py app/assets/images/capybara_with_oranges.gif

Needs Pillow (Debian package python3-pil); run with /usr/bin/python3.
"""

import math
import sys

from PIL import Image, ImageDraw

SIZE = 240
SCALE = 4
FRAMES = 16
FRAME_MS = 90

WHITE = (255, 255, 255)
# The splash page's near-white (0xFFFBFAFC), so that the image has no visible edge on it.
PAGE = (0xFB, 0xFA, 0xFC)
INK = (74, 46, 27)            # outline
FUR = (184, 128, 82)
FUR_SHADE = (158, 106, 66)
BELLY = (214, 168, 122)
SNOUT = (130, 86, 54)
NOSE = (74, 46, 27)
EAR_INNER = (214, 140, 120)
BLUSH = (240, 150, 140)
ORANGE = (250, 146, 30)
ORANGE_DARK = (222, 108, 18)
ORANGE_LIGHT = (255, 196, 110)
PEEL_WHITE = (255, 236, 200)
LEAF = (92, 170, 64)
LEAF_DARK = (58, 122, 40)
SHADOW = (232, 226, 218)
SPARKLE = (255, 206, 84)


def px(v):
    return v * SCALE


def ellipse_points(cx, cy, rx, ry, angle=0.0, n=96):
    ca, sa = math.cos(angle), math.sin(angle)
    pts = []
    for i in range(n):
        t = 2 * math.pi * i / n
        x, y = rx * math.cos(t), ry * math.sin(t)
        pts.append((px(cx + x * ca - y * sa), px(cy + x * sa + y * ca)))
    return pts


def superellipse_points(cx, cy, rx, ry, exponent=3.0, angle=0.0, n=120):
    ca, sa = math.cos(angle), math.sin(angle)
    pts = []
    for i in range(n):
        t = 2 * math.pi * i / n
        c, s = math.cos(t), math.sin(t)
        x = rx * math.copysign(abs(c) ** (2 / exponent), c)
        y = ry * math.copysign(abs(s) ** (2 / exponent), s)
        pts.append((px(cx + x * ca - y * sa), px(cy + x * sa + y * ca)))
    return pts


def leaf_points(x, y, length, width, angle, n=40):
    """A pointed leaf from (x, y) along angle."""
    ca, sa = math.cos(angle), math.sin(angle)
    upper, lower = [], []
    for i in range(n + 1):
        u = i / n
        half = width * math.sin(math.pi * u) * (1 - 0.35 * u)
        along = length * u
        upper.append((along, -half))
        lower.append((along, half))
    outline = upper + lower[::-1]
    return [(px(x + a * ca - b * sa), px(y + a * sa + b * ca)) for a, b in outline]


class Painter:
    def __init__(self):
        self.image = Image.new("RGB", (px(SIZE), px(SIZE)), PAGE)
        self.draw = ImageDraw.Draw(self.image)

    def shape(self, points, fill, outline=INK, width=2.4):
        if outline is not None:
            self.draw.polygon(points, fill=outline)
            self.draw.line(points + points[:1], fill=outline, width=int(px(width) * 2), joint="curve")
        self.draw.polygon(points, fill=fill)

    def ellipse(self, cx, cy, rx, ry, fill, outline=INK, width=2.4, angle=0.0):
        self.shape(ellipse_points(cx, cy, rx, ry, angle), fill, outline, width)

    def line(self, points, fill=INK, width=2.4):
        self.draw.line([(px(x), px(y)) for x, y in points], fill=fill, width=int(px(width)),
                       joint="curve")
        for x, y in (points[0], points[-1]):
            r = px(width) / 2
            self.draw.ellipse([px(x) - r, px(y) - r, px(x) + r, px(y) + r], fill=fill)

    def arc(self, cx, cy, rx, ry, start, end, fill=INK, width=2.4, n=24):
        pts = []
        for i in range(n + 1):
            t = math.radians(start + (end - start) * i / n)
            pts.append((cx + rx * math.cos(t), cy + ry * math.sin(t)))
        self.line(pts, fill, width)

    def result(self):
        return self.image.resize((SIZE, SIZE), Image.LANCZOS)


def orange(p, cx, cy, r, leaf_angle=-0.6, with_leaf=True):
    p.ellipse(cx, cy, r, r * 0.94, ORANGE)
    p.ellipse(cx + r * 0.18, cy + r * 0.2, r * 0.62, r * 0.55, ORANGE_DARK, outline=None)
    p.ellipse(cx - r * 0.05, cy - r * 0.02, r * 0.78, r * 0.72, ORANGE, outline=None)
    p.ellipse(cx - r * 0.38, cy - r * 0.38, r * 0.22, r * 0.14, ORANGE_LIGHT, outline=None,
              angle=-0.7)
    # Peel dimples.
    for dx, dy in ((0.25, -0.1), (0.45, 0.3), (-0.1, 0.45), (0.05, 0.15)):
        p.ellipse(cx + r * dx, cy + r * dy, 0.7, 0.7, ORANGE_DARK, outline=None)
    if with_leaf:
        stem_x, stem_y = cx + r * 0.05, cy - r * 0.9
        p.line([(stem_x, stem_y + 1), (stem_x + 1, stem_y - 3)], INK, 2.2)
        p.shape(leaf_points(stem_x + 1, stem_y - 2, r * 0.95, r * 0.32, leaf_angle), LEAF, INK, 1.8)
        tip = (stem_x + 1 + math.cos(leaf_angle) * r * 0.75, stem_y - 2 + math.sin(leaf_angle) * r * 0.75)
        p.line([(stem_x + 2, stem_y - 2), tip], LEAF_DARK, 1.0)


def orange_half(p, cx, cy, r):
    """A cut orange lying on the ground, showing its segments."""
    p.ellipse(cx, cy, r, r * 0.62, ORANGE)
    p.ellipse(cx, cy - 1, r * 0.84, r * 0.5, PEEL_WHITE, outline=None)
    p.ellipse(cx, cy - 1, r * 0.74, r * 0.42, ORANGE_LIGHT, outline=None)
    for k in range(8):
        t = 2 * math.pi * k / 8
        p.line([(cx, cy - 1), (cx + r * 0.74 * math.cos(t), cy - 1 + r * 0.42 * math.sin(t))],
               PEEL_WHITE, 1.0)
    p.ellipse(cx, cy - 1, 1.6, 1.0, PEEL_WHITE, outline=None)


def sparkle(p, cx, cy, size, fill=SPARKLE):
    if size <= 0.3:
        return
    pts = []
    for i in range(8):
        t = math.pi / 4 * i - math.pi / 2
        r = size if i % 2 == 0 else size * 0.32
        pts.append((px(cx + r * math.cos(t)), px(cy + r * math.sin(t))))
    p.draw.polygon(pts, fill=fill)


def capybara(p, dx=0.0, dy=0.0, mood="content", breathe=0.0, bob=0.0, blink=False, hop=0.0, wave=0.0,
             head_orange=True):
    """The capybara sitting like a loaf, seen from the side, facing right, with its orange on its
    head; shifted by (dx, dy). `mood` "worried" raises a brow and turns the smile into a frown
    (the security warning). Returns the head's centre."""
    # Body.
    body_cy = 160 + dy - breathe * 0.5
    p.shape(superellipse_points(104 + dx, body_cy, 76, 42 + breathe, 2.3), FUR)
    p.shape(superellipse_points(118 + dx, body_cy + 30, 52, 9, 2.2), FUR_SHADE, outline=None)
    # Hind leg: a rounded haunch with a stubby foot.
    p.ellipse(58 + dx, body_cy + 6, 30, 30 + breathe * 0.5, FUR_SHADE, outline=None)
    p.ellipse(56 + dx, body_cy + 4, 26, 26 + breathe * 0.5, FUR, outline=None)
    p.arc(56 + dx, body_cy + 4, 26, 26, 200, 330, FUR_SHADE, 2.2)
    p.ellipse(66 + dx, 199 + dy, 17, 7, FUR_SHADE)
    # Front leg under the chest.
    p.shape(superellipse_points(150 + dx, 190 + dy, 10, 14, 2.4), FUR_SHADE)
    p.ellipse(154 + dx, 201 + dy, 13, 6, FUR_SHADE)
    for toe in (-4, 1, 6):
        p.line([(154 + toe + dx, 199 + dy), (154 + toe + dx, 203 + dy)], INK, 1.0)

    # Head: long and box-shaped with a big blunt muzzle.
    hx, hy = 162 + dx, 110 + dy + bob
    tilt = 0.12
    p.ellipse(hx - 26, hy - 32, 9, 8, FUR_SHADE, angle=-0.3)          # ear behind the head
    p.ellipse(hx - 26, hy - 31, 4.5, 3.8, EAR_INNER, outline=None, angle=-0.3)
    p.shape(superellipse_points(hx, hy, 46, 33, 2.5, tilt), FUR)
    p.shape(superellipse_points(hx + 28, hy + 9, 21, 25, 2.6, tilt), SNOUT, outline=None)
    p.ellipse(hx + 40, hy - 1, 7, 5.5, NOSE, outline=None, angle=tilt)  # nose at the muzzle's tip
    p.line([(hx + 41, hy - 2), (hx + 44, hy + 1)], (150, 110, 80), 1.2)
    if mood == "worried":
        p.arc(hx + 34, hy + 22, 7, 4, 200, 340, INK, 1.8)             # a small frown
    else:
        p.arc(hx + 34, hy + 18, 8, 5, 30, 150, INK, 1.8)              # content smile
    p.ellipse(hx + 8, hy + 12, 8, 4.5, BLUSH, outline=None)

    # Eye high on the head: calm and a little sleepy (worried: wide, brow raised), closed
    # during the blink.
    ex, ey = hx + 2, hy - 12
    if blink:
        p.arc(ex, ey - 1, 6, 3.8, 20, 160, INK, 2.2)
    else:
        p.ellipse(ex, ey, 5.0, 6.4 if mood == "worried" else 5.8, INK, outline=None)
        p.ellipse(ex + 1.6, ey - 2.0, 1.7, 1.7, WHITE, outline=None)
        if mood == "worried":
            p.line([(ex - 7, ey - 9), (ex + 6, ey - 13)], INK, 1.8)
        else:
            p.arc(ex, ey - 3.2, 7, 5, 200, 340, INK, 1.6)                # heavy upper lid

    if head_orange:
        # The orange on its head hops, squashing a little when it lands.
        squash = 1.0 - 0.08 * (1 - hop) * (1 + wave) / 2
        o_r = 18
        oy = hy - 33 - o_r - 10 * hop
        p.ellipse(hx - 4, hy - 32, 14 - 6 * hop, 2.5, FUR_SHADE, outline=None)  # its shadow
        orange(p, hx - 4, oy + o_r * (1 - squash), o_r, leaf_angle=-0.5 + 0.35 * wave)
    return hx, hy


def frame(i):
    t = i / FRAMES
    wave = math.sin(2 * math.pi * t)
    breathe = 1.3 * wave                              # the loaf of a body swells a little
    bob = 1.5 * math.sin(2 * math.pi * t + 0.6)        # the head follows a bit later
    hop = max(0.0, math.sin(2 * math.pi * t)) ** 1.5   # the head orange hops once per loop
    blink = i in (11, 12)

    p = Painter()

    # Ground shadow and an orange behind the capybara.
    p.ellipse(118, 206, 96, 10, SHADOW, outline=None)
    orange(p, 34, 188, 14, leaf_angle=-2.2)

    hx, _ = capybara(p, breathe=breathe, bob=bob, blink=blink, hop=hop, wave=wave)

    # Oranges in front.
    orange(p, 206, 190, 16, leaf_angle=-0.9 - 0.15 * wave)
    orange_half(p, 112, 212, 12)

    # Twinkles that fade in and out around the head orange.
    sparkle(p, hx + 26, 44, 6 * max(0.0, math.sin(2 * math.pi * t)))
    sparkle(p, hx - 40, 52, 5 * max(0.0, math.sin(2 * math.pi * t + math.pi)))

    return p.result()


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "capybara_with_oranges.gif"
    frames = [frame(i) for i in range(FRAMES)]
    # One shared palette taken from all frames side by side.
    sheet = Image.new("RGB", (SIZE * FRAMES, SIZE), PAGE)
    for k, f in enumerate(frames):
        sheet.paste(f, (k * SIZE, 0))
    palette = sheet.quantize(colors=96, method=Image.MEDIANCUT, dither=Image.NONE)
    indexed = [f.quantize(palette=palette, dither=Image.NONE) for f in frames]
    # Mapping to the palette moves the background a shade off the page colour; put it back.
    background = indexed[0].getpixel((0, 0))
    for f in indexed:
        colours = f.getpalette()
        colours[background * 3:background * 3 + 3] = PAGE
        f.putpalette(colours)
    indexed[0].save(out, save_all=True, append_images=indexed[1:], duration=FRAME_MS, loop=0,
                    optimize=True, disposal=1)
    if len(sys.argv) > 2:  # optional contact sheet for review
        sheet.save(sys.argv[2])


if __name__ == "__main__":
    main()
