#!/usr/bin/env python3
"""Draws the update prompt's picture: the splash's capybara, orange on its head, celebrating a new
version under falling confetti and streamers.

It reuses the splash animation's shapes and palette (capybara_with_oranges.py beside this file)
so that both read as the same character, drawn at four times the final size and scaled down.
The background is transparent: the picture sits on the white dialog.

    python3 tools/art/capybara_with_confetti.py app/assets/images/capybara_with_confetti.png

Needs Pillow (Debian package python3-pil); run with /usr/bin/python3.
"""

import math
import os
import random
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capybara_with_oranges as splash  # noqa: E402  (the shared shapes and palette)
from capybara_with_oranges import (  # noqa: E402
    BELLY, BLUSH, EAR_INNER, FUR, FUR_SHADE, INK, NOSE, SNOUT, SPARKLE,
    superellipse_points,
)

SIZE = 300          # final pixels; shown at 150 design units, so sharp on a 2x screen
CANVAS = 240        # drawing units, as in the splash
SCALE = 4
CONFETTI = [
    (236, 72, 153),   # pink
    (59, 130, 246),   # blue
    (250, 204, 21),   # yellow
    (34, 197, 94),    # green
    (168, 85, 247),   # violet
    (250, 146, 30),   # orange, the brand's fruit
]


class Painter(splash.Painter):
    """The splash's painter on a transparent canvas."""

    def __init__(self):
        self.image = Image.new("RGBA", (splash.px(CANVAS), splash.px(CANVAS)), (0, 0, 0, 0))
        self.draw = ImageDraw.Draw(self.image)

    def result(self):
        return self.image.resize((SIZE, SIZE), Image.LANCZOS)


def px(v):
    return v * SCALE


def confetto(p, cx, cy, w, h, angle, fill):
    ca, sa = math.cos(angle), math.sin(angle)
    corners = [(-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)]
    p.draw.polygon([(px(cx + x * ca - y * sa), px(cy + x * sa + y * ca)) for x, y in corners], fill=fill)


def streamer(p, x, y, length, amplitude, angle, fill):
    """A curly paper ribbon: a sine wave along angle."""
    ca, sa = math.cos(angle), math.sin(angle)
    pts = []
    for i in range(41):
        u = i / 40
        a = length * u
        b = amplitude * math.sin(u * 3 * math.pi)
        pts.append((x + a * ca - b * sa, y + a * sa + b * ca))
    p.line(pts, fill, 2.2)


def party_hat(p, cx, base_y, width, height, tilt):
    ca, sa = math.cos(tilt), math.sin(tilt)

    def at(x, y):
        return (px(cx + x * ca - y * sa), px(base_y + x * sa + y * ca))

    cone = [at(-width / 2, 0), at(width / 2, 0), at(0, -height)]
    p.shape(cone, CONFETTI[1], INK, 2.2)
    # Stripes across the cone.
    for k, f in ((0.3, CONFETTI[2]), (0.62, CONFETTI[0])):
        half = width / 2 * (1 - k)
        band = [at(-half, -height * k), at(half, -height * k),
                at(half * 0.82, -height * (k + 0.1)), at(-half * 0.82, -height * (k + 0.1))]
        p.draw.polygon(band, fill=f)
    tip = at(0, -height - 4)
    p.ellipse(tip[0] / SCALE, tip[1] / SCALE, 5, 5, CONFETTI[2])


def draw():
    p = Painter()
    rng = random.Random(7)

    # Confetti behind the character.
    for _ in range(46):
        x, y = rng.uniform(8, 232), rng.uniform(6, 150)
        if 90 < x < 225 and 60 < y < 150:
            continue  # keep the face clear
        confetto(p, x, y, rng.uniform(4, 7), rng.uniform(2.2, 3.4), rng.uniform(0, math.pi),
                 rng.choice(CONFETTI))
    streamer(p, 18, 30, 50, 5, 0.5, CONFETTI[0])
    streamer(p, 196, 16, 36, 4, 1.4, CONFETTI[3])
    streamer(p, 30, 110, 34, 4, 1.1, CONFETTI[4])

    # Ground shadow.
    p.ellipse(118, 214, 92, 9, (232, 226, 218), outline=None)

    # Body: the splash's loaf, sitting a little more upright.
    body_cy = 164
    p.shape(superellipse_points(104, body_cy, 74, 42, 2.3), FUR)
    p.shape(superellipse_points(118, body_cy + 30, 50, 9, 2.2), FUR_SHADE, outline=None)
    p.ellipse(108, body_cy + 10, 34, 20, BELLY, outline=None)
    p.ellipse(58, body_cy + 6, 30, 30, FUR_SHADE, outline=None)
    p.ellipse(56, body_cy + 4, 26, 26, FUR, outline=None)
    p.arc(56, body_cy + 4, 26, 26, 200, 330, FUR_SHADE, 2.2)
    p.ellipse(66, 203, 17, 7, FUR_SHADE)
    # Front leg under the chest.
    p.shape(superellipse_points(150, 194, 10, 14, 2.4), FUR_SHADE)
    p.ellipse(154, 205, 13, 6, FUR_SHADE)

    # Head, as in the splash, eyes happily closed.
    hx, hy = 164, 112
    tilt = 0.08
    p.ellipse(hx - 26, hy - 32, 9, 8, FUR_SHADE, angle=-0.3)
    p.ellipse(hx - 26, hy - 31, 4.5, 3.8, EAR_INNER, outline=None, angle=-0.3)
    p.shape(superellipse_points(hx, hy, 46, 33, 2.5, tilt), FUR)
    p.shape(superellipse_points(hx + 28, hy + 9, 21, 25, 2.6, tilt), SNOUT, outline=None)
    p.ellipse(hx + 40, hy - 1, 7, 5.5, NOSE, outline=None, angle=tilt)
    p.line([(hx + 41, hy - 2), (hx + 44, hy + 1)], (150, 110, 80), 1.2)
    p.arc(hx + 33, hy + 17, 9, 7, 20, 160, INK, 2.0)     # a wide, open smile
    p.ellipse(hx + 8, hy + 12, 8, 4.5, BLUSH, outline=None)
    p.arc(hx + 2, hy - 12, 6.5, 4.5, 200, 340, INK, 2.4)  # ^ eye: joy

    # The orange on its head now wears a party hat.
    splash.orange(p, hx - 4, hy - 51, 18, with_leaf=False)
    party_hat(p, hx - 4, hy - 66, 22, 30, -0.15)

    # An orange in front and confetti falling over everything.
    splash.orange(p, 208, 194, 15, leaf_angle=-0.9)
    for _ in range(18):
        x, y = rng.uniform(8, 232), rng.uniform(150, 222)
        confetto(p, x, y, rng.uniform(4, 6.5), rng.uniform(2.2, 3.2), rng.uniform(0, math.pi),
                 rng.choice(CONFETTI))
    splash.sparkle(p, 40, 70, 7, SPARKLE)
    splash.sparkle(p, 214, 80, 6, SPARKLE)
    splash.sparkle(p, 96, 24, 5, SPARKLE)
    return p.result()


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "capybara_with_confetti.png"
    draw().save(out, optimize=True)


if __name__ == "__main__":
    main()
