#!/usr/bin/env python3
"""Draws the game's desktop icon (256 x 256 RGBA PNG): a rounded square of the
game scene's night sky, a glowing track line across it and the prompt's
ring over the line. Shapes are signed distances, so edges are anti-aliased.

    python3 tools/icon/make_icon.py packaging/kuvo.png
"""
import math
import struct
import sys
import zlib

SIZE = 256


def png(width, height, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def rounded_square(x, y, half, radius):
    qx, qy = abs(x) - half + radius, abs(y) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def main(out):
    top, horizon = (0.035, 0.04, 0.125), (0.23, 0.17, 0.43)
    line, ring = (0.49, 0.88, 1.0), (1.0, 1.0, 1.0)
    px = 1.0 / SIZE
    rows = []
    for j in range(SIZE):
        row = []
        for i in range(SIZE):
            x, y = (i + 0.5) / SIZE - 0.5, (j + 0.5) / SIZE - 0.5
            shape = clamp(0.5 - rounded_square(x, y, 0.47, 0.11) / px)
            colour = mix(top, horizon, clamp((y + 0.47) / 0.94))
            track = abs(y - 0.16)
            colour = mix(colour, line, clamp(0.5 - (track - 0.025) / px) + 0.5 * math.exp(-(track / 0.06) ** 2))
            r = abs(math.hypot(x, y + 0.05) - 0.22)
            colour = mix(colour, ring, clamp(0.5 - (r - 0.028) / px) + 0.35 * math.exp(-(r / 0.05) ** 2))
            row += [int(clamp(c) * 255 + 0.5) for c in colour] + [int(shape * 255 + 0.5)]
        rows.append(row)
    with open(out, "wb") as f:
        f.write(png(SIZE, SIZE, rows))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "kuvo.png")
