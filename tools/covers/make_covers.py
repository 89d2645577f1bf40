#!/usr/bin/env python3
"""Draws the song covers the menus show on their song cells, in the game's
night-track look: a sky fading to the horizon, a sign (striped sun, ring,
peak, diamond, moon or twin suns) over a glowing grid floor.

- Song<id>.png for every built-in song of the catalogue, its colours from
  the song's style and its sign from its id, so no two look alike.
- Mine0.png ... Mine7.png for imported songs without a readable cover of
  their own (the game picks one by the song's id).

    python3 tools/covers/make_covers.py content/songs.json content/Resources/UI/Covers
"""
import json
import math
import random
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "badges"))
from make_badges import png  # noqa: E402  (the tools' one PNG writer)

SIZE = 192
HORIZON = 124
MINE_COVERS = 8

# Sky top, horizon glow, sign colour top, sign colour bottom, grid lines.
STYLE_COLOURS = {
    "synthpop": ((22, 10, 52), (255, 64, 160), (255, 220, 90), (255, 60, 150), (80, 230, 255)),
    "funk": ((34, 12, 40), (255, 120, 40), (255, 236, 140), (255, 96, 48), (255, 180, 80)),
    "chiptune": ((8, 20, 40), (60, 230, 140), (200, 255, 120), (40, 200, 160), (255, 110, 200)),
    "house": ((10, 14, 56), (70, 120, 255), (255, 250, 170), (255, 190, 60), (120, 170, 255)),
    "drumandbass": ((30, 6, 18), (255, 40, 70), (255, 160, 120), (230, 30, 80), (60, 240, 220)),
    "lofi": ((40, 26, 60), (255, 170, 150), (255, 230, 200), (230, 150, 200), (200, 170, 255)),
    "electro": ((6, 8, 40), (40, 220, 255), (200, 255, 255), (90, 120, 255), (180, 90, 255)),
    "world": ((40, 18, 14), (255, 160, 70), (255, 240, 180), (240, 130, 50), (255, 200, 120)),
    "trance": ((10, 6, 50), (120, 80, 255), (170, 255, 250), (90, 150, 255), (110, 255, 230)),
    "pop": ((44, 10, 56), (255, 110, 200), (255, 250, 150), (255, 130, 190), (255, 220, 110)),
}
MINE_COLOURS = [
    ((16, 10, 44), (200, 70, 255), (255, 200, 250), (200, 80, 255), (90, 220, 255)),
    ((10, 24, 36), (40, 200, 200), (220, 255, 230), (60, 210, 190), (240, 240, 120)),
    ((36, 10, 24), (255, 90, 110), (255, 220, 170), (255, 90, 120), (255, 150, 220)),
    ((12, 12, 48), (90, 110, 255), (230, 230, 255), (120, 130, 255), (255, 120, 200)),
    ((30, 20, 8), (255, 190, 60), (255, 250, 200), (255, 170, 40), (120, 220, 255)),
    ((8, 28, 20), (80, 255, 150), (230, 255, 200), (70, 230, 140), (200, 120, 255)),
    ((40, 8, 40), (255, 80, 220), (255, 230, 255), (240, 90, 210), (255, 240, 120)),
    ((20, 16, 40), (150, 150, 220), (250, 240, 255), (170, 160, 240), (120, 255, 220)),
]
SIGNS = ["sun", "ring", "peak", "diamond", "moon", "twins"]


def mix(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(a[k] + (b[k] - a[k]) * t for k in range(3))


def edge(d, soft=1.0):
    """Coverage of a shape at signed distance d (negative inside)."""
    return min(max(0.5 - d / soft, 0.0), 1.0)


def sign_distance(sign, x, y, cx, cy, r):
    dx, dy = x - cx, y - cy
    if sign == "sun":
        return math.hypot(dx, dy) - r
    if sign == "ring":
        return abs(math.hypot(dx, dy) - r * 0.78) - r * 0.2
    if sign == "peak":  # a triangle standing on the horizon
        h = r * 1.7
        top = cy - h * 0.62
        if y < top:
            return math.hypot(dx, top - y)
        if y > HORIZON:
            return y - HORIZON
        half = (y - top) / h * r * 1.15
        return abs(dx) - half
    if sign == "diamond":
        return (abs(dx) + abs(dy)) / 1.41 - r * 0.78
    if sign == "moon":
        return max(math.hypot(dx, dy) - r, -(math.hypot(dx - r * 0.45, dy - r * 0.2) - r * 0.82))
    # twins: two suns side by side
    return min(math.hypot(dx + r * 0.5, dy) - r * 0.62, math.hypot(dx - r * 0.55, dy + r * 0.15) - r * 0.5)


def cover(colours, sign, seed):
    sky, glow, sign_top, sign_bottom, grid = colours
    rnd = random.Random(seed)
    stars = [(rnd.uniform(4, SIZE - 4), rnd.uniform(4, HORIZON - 30), rnd.uniform(0.4, 1.0)) for _ in range(22)]
    cx, cy, r = SIZE / 2 + rnd.uniform(-10, 10), HORIZON - 40 + rnd.uniform(-6, 4), 44 + rnd.uniform(-4, 6)
    stripes = sign in ("sun", "twins", "peak")
    rows = []
    for py in range(SIZE):
        row = bytearray()
        y = py + 0.5
        for px in range(SIZE):
            x = px + 0.5
            if y < HORIZON:
                t = y / HORIZON
                c = mix(sky, glow, t ** 2.2 * 0.85)
                for sx, sy, b in stars:
                    d = math.hypot(x - sx, y - sy)
                    if d < 1.6:
                        c = mix(c, (255, 255, 255), b * (1.6 - d) / 1.6)
                # The sign, with a soft halo; stripes cut its lower half.
                d = sign_distance(sign, x, y, cx, cy, r)
                c = mix(c, glow, 0.35 * math.exp(-max(d, 0.0) / 9.0))
                cov = edge(d)
                if stripes and y > cy:
                    band = (y - cy) / (HORIZON - cy)
                    gap = 1.6 + band * 5.0
                    if (y - cy) % 9.0 < gap:
                        cov *= 0.0
                if cov > 0:
                    c = mix(c, mix(sign_top, sign_bottom, (y - (cy - r)) / (2 * r)), cov)
            else:
                # The floor: lines running to the vanishing point and rows
                # that crowd towards the horizon, glowing near it.
                depth = (y - HORIZON) / (SIZE - HORIZON)
                c = mix((10, 6, 24), sky, 0.6 - depth * 0.4)
                z = 1.0 / max(depth, 1e-3)
                rowline = abs((z * 1.4) % 1.0 - 0.5) * 2  # 1 at a row line
                spread = (x - SIZE / 2) / max(depth, 1e-3) / 22.0
                colline = abs((spread % 1.0) - 0.5) * 2
                width_row = 0.08 + 0.02 * z
                lines = max(edge((1 - rowline) - width_row * 0.5, 0.06 * z + 0.05),
                            edge((1 - colline) - 0.05, 0.06 / max(depth, 0.05) + 0.04))
                fade = min(max((depth - 0.1) * 3.5, 0.0), 1.0) ** 1.2  # the far rows blur into the glow
                c = mix(c, grid, lines * fade)
                c = mix(c, glow, 0.5 * math.exp(-(y - HORIZON) / 5.0))
            row += bytes(int(round(v)) for v in c) + b"\xff"
        rows.append(row)
    return png(SIZE, SIZE, rows)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    songs = json.loads(Path(sys.argv[1]).read_text())["songs"]
    out = Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    names = list(STYLE_COLOURS)
    for song in songs:
        style = song.get("style", "")
        colours = STYLE_COLOURS.get(style) or STYLE_COLOURS[names[song["id"] % len(names)]]
        sign = SIGNS[song["id"] % len(SIGNS)]
        (out / ("Song%d.png" % song["id"])).write_bytes(cover(colours, sign, song["id"]))
    for i in range(MINE_COVERS):
        (out / ("Mine%d.png" % i)).write_bytes(cover(MINE_COLOURS[i], SIGNS[(i + 2) % len(SIGNS)], 1000 + i))


if __name__ == "__main__":
    main()
