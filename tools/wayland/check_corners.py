#!/usr/bin/env python3
"""Reads a compositor screenshot (8-bit RGB or RGBA PNG) of one window on a plain green desktop and
fails when a corner of the window is black.

The window is the bounding box of the rows and columns with at least MIN_RUN pixels that are not the
desktop's colour (the pointer's sprite has fewer). At each of its four
corners the 6 x 6 pixels inside the box must be either the desktop (a see-through rounded corner)
or not dark (the window's own square corner); a dark pixel there is a corner drawn black.
"""
import struct
import sys
import zlib

DESKTOP = (0x00, 0xC0, 0x00)
DARK = 0x30
SIDE = 6
# Fewer pixels than this off the desktop's colour in a row or column are not the window.
MIN_RUN = 100


def read_png(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise SystemExit('%s: not a PNG' % path)
    pos, idat, width, height, bpp = 8, b'', 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', chunk)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise SystemExit('%s: only 8-bit RGB(A) PNGs without interlacing' % path)
            bpp = 3 if colour == 2 else 4
        elif kind == b'IDAT':
            idat += chunk
        pos += 12 + length
    raw, stride, rows, i = zlib.decompress(idat), width * bpp, [], 0
    previous = bytearray(stride)
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = previous[x]
            c = previous[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, lambda x, y: tuple(rows[y][x * bpp:x * bpp + 3])


def near(pixel, colour, tolerance=8):
    return all(abs(p - c) <= tolerance for p, c in zip(pixel, colour))


def main(path):
    width, height, pixel = read_png(path)
    # The window is where whole rows and columns are not the desktop: the pointer's sprite, had it
    # been left on the screen, is too small to count as either.
    columns, rows = [0] * width, [0] * height
    for y in range(height):
        for x in range(width):
            if not near(pixel(x, y), DESKTOP):
                columns[x] += 1
                rows[y] += 1
    xs = [x for x in range(width) if columns[x] >= MIN_RUN]
    ys = [y for y in range(height) if rows[y] >= MIN_RUN]
    if not xs or not ys:
        print('%s: no window on the desktop' % path)
        return 1
    left, right, top, bottom = min(xs), max(xs), min(ys), max(ys)
    print('window at (%d, %d) to (%d, %d)' % (left, top, right, bottom))
    faults = 0
    for name, (x0, dx), (y0, dy) in (('top left', (left, 1), (top, 1)), ('top right', (right, -1), (top, 1)),
                                     ('bottom left', (left, 1), (bottom, -1)), ('bottom right', (right, -1), (bottom, -1))):
        dark = [(x0 + dx * i, y0 + dy * j) for i in range(SIDE) for j in range(SIDE)
                if not near(pixel(x0 + dx * i, y0 + dy * j), DESKTOP) and max(pixel(x0 + dx * i, y0 + dy * j)) < DARK]
        if dark:
            faults += 1
            print('%s corner: %d dark pixels, e.g. %s at %s' % (name, len(dark), pixel(*dark[0]), dark[0]))
        else:
            print('%s corner: clear' % name)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
