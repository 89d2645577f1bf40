#!/usr/bin/env python3
"""Draws the game screen's interface sprites as white PNG files (the game
tints them): the prompt's ring and hand, swipe chevrons, the life heart, the
pause icon, and soft shapes for particles (glow, sparkle). Shapes are
signed-distance functions, so every edge is anti-aliased at any size.

    python3 tools/sprites/make_ui_sprites.py content/Resources/UI/Sprites [NAME ...]
"""
import math
import struct
import sys
import zlib
from pathlib import Path


def png(width, height, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


# Distances in units of the sprite's size (0..1 across), negative inside.
def circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def capsule(x, y, ax, ay, bx, by, r):
    px, py, dx, dy = x - ax, y - ay, bx - ax, by - ay
    h = clamp((px * dx + py * dy) / (dx * dx + dy * dy))
    return math.hypot(px - dx * h, py - dy * h) - r


def rounded_box(x, y, cx, cy, hw, hh, r):
    qx, qy = abs(x - cx) - hw + r, abs(y - cy) - hh + r
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def heart(x, y):
    # Two lobes above a point, the point at the bottom.
    k = 1.3
    x = abs((x - 0.5) * k)
    y = (y - 0.1) * k
    if y + x > 1.0:
        return (math.hypot(x - 0.25, y - 0.75) - math.sqrt(2) / 4) / k
    d1 = x * x + (y - 1.0) ** 2
    t = max(x + y, 0) * 0.5
    d2 = (x - t) ** 2 + (y - t) ** 2
    return math.sqrt(min(d1, d2)) * (1 if x - y > 0 else -1) / k


def hand(x, y):
    """A pointing hand: the index finger up, the others folded, the thumb aside."""
    finger = capsule(x, y, 0.47, 0.80, 0.47, 0.45, 0.075)
    palm = rounded_box(x, y, 0.52, 0.34, 0.17, 0.16, 0.08)
    knuckles = min(circle(x, y, 0.60, 0.47, 0.065), circle(x, y, 0.69, 0.43, 0.06), circle(x, y, 0.66, 0.33, 0.06))
    thumb = capsule(x, y, 0.40, 0.36, 0.29, 0.46, 0.06)
    wrist = rounded_box(x, y, 0.55, 0.16, 0.13, 0.07, 0.04)
    return min(finger, palm, knuckles, thumb, wrist)


def chevron(x, y):
    # Pointing right; the up arrow is the same drawing turned.
    a = capsule(x, y, 0.34, 0.22, 0.66, 0.5, 0.07)
    b = capsule(x, y, 0.34, 0.78, 0.66, 0.5, 0.07)
    return min(a, b)


def sparkle(x, y):
    dx, dy = abs(x - 0.5), abs(y - 0.5)
    # A four-pointed star: thin where far from the axes.
    return min(dx * 6 + dy, dy * 6 + dx) / 3.0 - 0.12


def polygon(x, y, pts):
    """Signed distance to a closed polygon (negative inside)."""
    d = float("inf")
    inside = False
    n = len(pts)
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[(i + 1) % n]
        dx, dy = bx - ax, by - ay
        h = clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy))
        d = min(d, math.hypot(x - ax - dx * h, y - ay - dy * h))
        if (ay > y) != (by > y) and x < ax + (y - ay) * dx / dy:
            inside = not inside
    return -d if inside else d


def star(x, y):
    pts = []
    for k in range(10):
        r = 0.46 if k % 2 == 0 else 0.19
        a = math.pi / 2 + k * math.pi / 5
        pts.append((0.5 + r * math.cos(a), 0.48 + r * math.sin(a)))
    return polygon(x, y, pts) - 0.01


def bolt(x, y):
    return polygon(x, y, [(0.58, 0.95), (0.22, 0.45), (0.46, 0.45), (0.38, 0.05), (0.78, 0.58),
                          (0.53, 0.58)]) - 0.015


def play(x, y):
    return polygon(x, y, [(0.3, 0.2), (0.3, 0.8), (0.8, 0.5)]) - 0.03


def lock(x, y):
    body = rounded_box(x, y, 0.5, 0.36, 0.26, 0.2, 0.05)
    shackle = abs(capsule(x, y, 0.5, 0.6, 0.5, 0.66, 0.15)) - 0.045
    return min(body, max(shackle, 0.56 - y))


SPRITES = {
    # name: (size, distance function, outline, glow)
    "Ring": (256, lambda x, y: abs(circle(x, y, 0.5, 0.5, 0.40)) - 0.035, False, 0.07),
    "Dot": (128, lambda x, y: circle(x, y, 0.5, 0.5, 0.30), False, 0.12),
    "Hand": (256, hand, True, 0.0),
    "Heart": (128, heart, True, 0.0),
    "ArrowRight": (128, chevron, False, 0.05),
    "ArrowUp": (128, lambda x, y: chevron(y, 1 - x), False, 0.05),
    "Pause": (128, lambda x, y: min(rounded_box(x, y, 0.38, 0.5, 0.07, 0.22, 0.04),
                                     rounded_box(x, y, 0.62, 0.5, 0.07, 0.22, 0.04)), False, 0.0),
    # The miss mark: two crossed bars.
    "Cross": (128, lambda x, y: min(capsule(x, y, 0.28, 0.28, 0.72, 0.72, 0.075),
                                    capsule(x, y, 0.28, 0.72, 0.72, 0.28, 0.075)), False, 0.06),
    "Glow": (128, lambda x, y: circle(x, y, 0.5, 0.5, 0.0), False, 0.5),
    "Sparkle": (128, sparkle, False, 0.08),
    "Star": (128, star, True, 0.0),
    "Bolt": (128, bolt, True, 0.0),
    "Play": (128, play, False, 0.0),
    "Lock": (128, lock, True, 0.0),
}


def draw(size, dist, outline, glow):
    rows = []
    px = 1.0 / size
    for j in range(size):
        row = []
        y = 1.0 - (j + 0.5) / size  # y up, like the game's canvas
        for i in range(size):
            x = (i + 0.5) / size
            d = dist(x, y)
            fill = clamp(0.5 - d / px)
            alpha = fill
            shade = 1.0
            if outline:
                # A soft dark rim keeps white shapes readable on bright scenes.
                rim = clamp(0.5 - (d - 0.025) / px)
                alpha = max(fill, rim)
                shade = 1.0 if alpha <= 0 else (fill + (rim - fill) * 0.35) / alpha
            if glow > 0 and d > 0:
                alpha = max(alpha, (1.0 - clamp(d / glow)) ** 2 * 0.55)
            lum = int(round(255 * clamp(shade)))
            row += [lum, lum, lum, int(round(255 * clamp(alpha)))]
        rows.append(row)
    return rows


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "content/Resources/UI/Sprites")
    out.mkdir(parents=True, exist_ok=True)
    only = set(sys.argv[2:])  # names to draw; all when none are given
    for name, (size, dist, outline, glow) in SPRITES.items():
        if only and name not in only:
            continue
        (out / f"{name}.png").write_bytes(png(size, size, draw(size, dist, outline, glow)))
        print(f"{out / name}.png")


if __name__ == "__main__":
    main()
