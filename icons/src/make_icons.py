#!/usr/bin/env python3
"""Draws the two tray icons, icon_magnifier.png and icon_eyedropper.png (16 by 15, RGBA).

Each picture is built from a few shapes (discs, rings and round-ended strokes) rendered with
5 x 5 supersampling and stacked with "over". Every shape gets a dark rim under a bright,
saturated fill, so the icons read on a light tray as well as on a dark one. The bottom-right
corner is kept clear: the tray view draws its plus or minus badge there.

Usage: make_icons.py [output folder]   (default: the icons folder above this script)
"""

import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 16, 15
SAMPLES = 5

RIM = (28, 30, 36)


def stroke(x0, y0, x1, y1, width):
    """A straight stroke with round ends, as a test of whether a point is inside."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    half = width / 2

    def inside(x, y):
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half * half

    return inside


def disc(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def ring(cx, cy, outer, inner):
    return lambda x, y: inner * inner < (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer


def arc(cx, cy, outer, inner, start_deg, end_deg):
    """Part of a ring between two angles (degrees, y pointing down, 0 to the right)."""
    band = ring(cx, cy, outer, inner)

    def inside(x, y):
        angle = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return band(x, y) and start_deg <= angle <= end_deg

    return inside


def render(layers):
    """layers: (inside, (r, g, b), alpha 0..1) from the bottom up. Returns RGBA rows."""
    pixels = [[(0.0, 0.0, 0.0, 0.0)] * WIDTH for _ in range(HEIGHT)]
    for inside, colour, opacity in layers:
        for py in range(HEIGHT):
            for px in range(WIDTH):
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        if inside(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES):
                            hits += 1
                a = opacity * hits / (SAMPLES * SAMPLES)
                if a == 0:
                    continue
                r0, g0, b0, a0 = pixels[py][px]
                out_a = a + a0 * (1 - a)
                mix = [(c * a + c0 * a0 * (1 - a)) / out_a for c, c0 in zip(colour, (r0, g0, b0))]
                pixels[py][px] = (mix[0], mix[1], mix[2], out_a)
    rows = []
    for row in pixels:
        rows.append(bytes(channel for r, g, b, a in row
                          for channel in (round(r), round(g), round(b), round(a * 255))))
    return rows


def with_rim(shape_of_width, width, colour, rim_width=1.4):
    """A stroke-like shape drawn twice: wider in the rim colour, then in its own colour."""
    return [(shape_of_width(width + rim_width), RIM, 1.0), (shape_of_width(width), colour, 1.0)]


def magnifier():
    cx, cy, radius = 9.0, 5.6, 4.9
    # The handle leaves the lens towards the bottom left, clear of the badge corner.
    ux, uy = -math.sqrt(0.5), math.sqrt(0.5)
    hx0, hy0 = cx + ux * (radius + 0.2), cy + uy * (radius + 0.2)
    hx1, hy1 = 1.6, 13.3
    layers = []
    layers += with_rim(lambda w: stroke(hx0, hy0, hx1, hy1, w), 2.6, (150, 92, 38))
    layers.append((disc(cx, cy, radius + 0.7), RIM, 1.0))           # the rim of the frame
    layers.append((ring(cx, cy, radius, radius - 1.5), (196, 200, 212), 1.0))  # the frame
    layers.append((disc(cx, cy, radius - 1.5), (150, 205, 245), 0.9))          # the glass
    layers.append((arc(cx, cy, radius - 2.0, radius - 3.0, 190, 260), (255, 255, 255), 1.0))
    return render(layers)


def eyedropper():
    # A pipette lying from its tip at the bottom left up to its rubber bulb at the top right.
    tip = (1.3, 13.7)
    neck = (3.2, 11.8)
    collar = (10.0, 5.0)
    bulb_end = (13.4, 1.6)
    layers = []
    layers += with_rim(lambda w: stroke(*tip, *neck, w), 1.1, (210, 230, 245))
    layers += with_rim(lambda w: stroke(*neck, *collar, w), 2.8, (215, 236, 250))
    # The colour that was picked up, in the lower half of the tube.
    layers.append((stroke(neck[0] + 0.2, neck[1] - 0.2, 6.4, 8.6, 1.6), (232, 58, 64), 1.0))
    layers += with_rim(lambda w: stroke(8.3, 3.3, 11.7, 6.7, w), 1.5, (176, 180, 192))
    layers += with_rim(lambda w: stroke(11.2, 3.8, *bulb_end, w), 3.9, (214, 48, 48))
    layers.append((stroke(11.6, 2.7, 12.6, 1.7, 0.9), (255, 170, 170), 1.0))  # a shine on the bulb
    return render(layers)


def png(rows):
    """A truecolour-with-alpha PNG of the rows (filter type 0 on every row)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(here)
    for name, draw in (("icon_magnifier.png", magnifier), ("icon_eyedropper.png", eyedropper)):
        with open(os.path.join(out, name), "wb") as f:
            f.write(png(draw()))


if __name__ == "__main__":
    main()
