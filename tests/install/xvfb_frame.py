#!/usr/bin/python3
"""Reads the screen of an Xvfb started with -fbdir: the file Xvfb_screen0 there is the live frame
buffer, laid out as an XWD image. Used by check-wayland.sh, which needs no X client for it.

  xvfb_frame.py settle FRAMEBUFFER BASELINE.png TIMEOUT_S
      waits until the screen differs from BASELINE.png over at least 10 000 pixels and then stays
      unchanged for one second; exit 1 with a message when that does not happen in time
  xvfb_frame.py save FRAMEBUFFER OUT.png
  xvfb_frame.py stable FRAMEBUFFER OUT.png TIMEOUT_S
      waits until the screen stays unchanged for one second and saves it
"""
import struct
import sys
import time

from PIL import Image, ImageChops

# The XWD header: 25 big-endian 32-bit fields, then the window name, then the colour map.
FIELDS = ("header_size file_version pixmap_format pixmap_depth pixmap_width pixmap_height xoffset "
          "byte_order bitmap_unit bitmap_bit_order bitmap_pad bits_per_pixel bytes_per_line "
          "visual_class red_mask green_mask blue_mask bits_per_rgb colormap_entries ncolors "
          "window_width window_height window_x window_y window_bdrwidth").split()


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    h = dict(zip(FIELDS, struct.unpack(">25I", data[:100])))
    if h["file_version"] != 7 or h["bits_per_pixel"] != 32 or h["pixmap_format"] != 2:
        raise SystemExit(f"{path}: not a 32-bit ZPixmap XWD image (start Xvfb with a 24-bit screen)")
    start = h["header_size"] + 12 * h["ncolors"]
    width, height, stride = h["pixmap_width"], h["pixmap_height"], h["bytes_per_line"]
    pixels = data[start:start + stride * height]
    # byte_order 0 (LSBFirst) with masks ff0000/ff00/ff is B, G, R, unused in memory.
    raw = "BGRX" if h["byte_order"] == 0 else "XRGB"
    return Image.frombuffer("RGB", (width, height), pixels, "raw", raw, stride, 1).copy()


def changed_pixels(a, b):
    difference = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v > 8 else 0)
    return difference.histogram()[255]


def wait_stable(framebuffer, deadline, differs_from=None):
    previous, since = None, None
    while time.monotonic() < deadline:
        frame = read(framebuffer)
        drawn = differs_from is None or changed_pixels(frame, differs_from) >= 10000
        if drawn and previous is not None and changed_pixels(frame, previous) == 0:
            if since is None:
                since = time.monotonic()
            if time.monotonic() - since >= 1.0:
                return frame
        else:
            since = None
        previous = frame if drawn else None
        time.sleep(0.2)
    return None


def main(argv):
    command, framebuffer = argv[1], argv[2]
    if command == "save":
        read(framebuffer).save(argv[3])
        return 0
    deadline = time.monotonic() + float(argv[4])
    if command == "stable":
        frame = wait_stable(framebuffer, deadline)
        if frame is None:
            print("the screen did not settle", file=sys.stderr)
            return 1
        frame.save(argv[3])
        return 0
    if command == "settle":
        baseline = Image.open(argv[3]).convert("RGB")
        frame = wait_stable(framebuffer, deadline, differs_from=baseline)
        if frame is None:
            print(f"no window drawn: the screen differs from the empty desktop in "
                  f"{changed_pixels(read(framebuffer), baseline)} pixels, or never settled", file=sys.stderr)
            return 1
        return 0
    raise SystemExit(f"unknown command {command}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
