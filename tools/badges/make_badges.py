#!/usr/bin/env python3
"""Draws the result screen's grade badges (S, A, B, C, D, E) as PNG files:
a coloured disc with a ring and the grade letter in a block font; "Blank"
is the disc without a letter, shown until the grade is revealed.

    python3 tools/badges/make_badges.py content/Resources/Texture/GameResult
"""
import struct
import sys
import zlib
from pathlib import Path

SIZE = 220
GLYPHS = {  # 5 x 7 block letters
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
}
COLOURS = {
    "S": (242, 169, 59), "A": (235, 94, 85), "B": (91, 192, 235),
    "C": (155, 197, 61), "D": (138, 143, 168), "E": (90, 90, 110), "Blank": (60, 66, 100),
}


def png(width, height, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def badge(letter):
    r, g, b = COLOURS[letter]
    cell = 18
    glyph_w, glyph_h = 5 * cell, 7 * cell
    gx, gy = (SIZE - glyph_w) // 2, (SIZE - glyph_h) // 2
    centre = (SIZE - 1) / 2
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            d = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
            pixel = (0, 0, 0, 0)
            if d <= 108:
                pixel = (255, 255, 255, 255) if d > 98 else (r, g, b, 255)
            inside = gx <= x < gx + glyph_w and gy <= y < gy + glyph_h
            if inside and letter in GLYPHS and GLYPHS[letter][(y - gy) // cell][(x - gx) // cell] == "1":
                pixel = (255, 255, 255, 255)
            row.extend(pixel)
        rows.append(row)
    return png(SIZE, SIZE, rows)


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    out.mkdir(parents=True, exist_ok=True)
    for letter in COLOURS:
        (out / f"{letter}.png").write_bytes(badge(letter))


if __name__ == "__main__":
    main()
