#!/usr/bin/env python3
"""Draws the guided tours' pictures into app/shell/assets/.

The pictures are simple flat drawings made of rounded boxes and circles,
written as PNG with the standard library alone (no imaging package), so
that they can be drawn again the same way:

    python3 scripts/make-tour-images.py

Each is drawn at twice the size it is shown at. The coachmark cards fit a
picture inside 268 x 96, the EHR start card inside a 104 square, the home
macros card's guided setup at 48 x 48.
"""

import math
import os
import struct
import sys
import zlib

ASSETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "shell", "assets")

ACCENT = (0x11, 0x32, 0xEE)
ACCENT_SOFT = (0xF1, 0xF3, 0xFE)
LINE = (0xC9, 0xCE, 0xDB)
OUTLINE = (0xD6, 0xD9, 0xE0)
WHITE = (0xFF, 0xFF, 0xFF)
INK = (0x1A, 0x1A, 0x1A)
GREY = (0x5F, 0x63, 0x68)

SAMPLES = 3  # per side of a pixel, for smooth edges


def rounded_box(x, y, w, h, r, colour):
    """A box with rounded corners; returns (bounds, inside test, colour)."""
    r = min(r, w / 2, h / 2)

    def inside(px, py):
        if px < x or px > x + w or py < y or py > y + h:
            return False
        cx = min(max(px, x + r), x + w - r)
        cy = min(max(py, y + r), y + h - r)
        return (px - cx) ** 2 + (py - cy) ** 2 <= r * r

    return ((x, y, x + w, y + h), inside, colour)


def circle(cx, cy, r, colour):
    return ((cx - r, cy - r, cx + r, cy + r), lambda px, py: (px - cx) ** 2 + (py - cy) ** 2 <= r * r, colour)


def outlined_box(x, y, w, h, r, fill, outline, width=2):
    """An outlined rounded box: the outline's box with the fill's inside it."""
    return [rounded_box(x, y, w, h, r, outline),
            rounded_box(x + width, y + width, w - 2 * width, h - 2 * width, max(0, r - width), fill)]


def render(width, height, shapes):
    """The shapes painted in order over a transparent picture, as RGBA rows."""
    pixels = [[(0.0, 0.0, 0.0, 0.0)] * width for _ in range(height)]
    step = 1.0 / SAMPLES
    offsets = [(i + 0.5) * step for i in range(SAMPLES)]
    for (x0, y0, x1, y1), inside, colour in shapes:
        for py in range(max(0, int(math.floor(y0))), min(height, int(math.ceil(y1)) + 1)):
            row = pixels[py]
            for px in range(max(0, int(math.floor(x0))), min(width, int(math.ceil(x1)) + 1)):
                hits = sum(1 for oy in offsets for ox in offsets if inside(px + ox, py + oy))
                if hits == 0:
                    continue
                a = hits / (SAMPLES * SAMPLES)
                r, g, b, da = row[px]
                out_a = a + da * (1 - a)
                mix = [(c / 255.0 * a + d * da * (1 - a)) / out_a for c, d in zip(colour, (r, g, b))]
                row[px] = (mix[0], mix[1], mix[2], out_a)
    return pixels


def write_png(path, pixels):
    height = len(pixels)
    width = len(pixels[0])
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw.extend((round(r * 255), round(g * 255), round(b * 255), round(a * 255)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


# The coachmark pictures' size: 268 x 96 shown.
WIDE = (536, 192)


def backdrop(width, height):
    return [rounded_box(0, 0, width, height, 24, ACCENT_SOFT)]


def bars(colour, *boxes):
    """Rounded bars (x, y, width, height) of one colour, as lines of text."""
    return [rounded_box(x, y, w, h, h / 2, colour) for x, y, w, h in boxes]


def welcome_mic():
    """A handheld microphone, its cord and the app's microphone chip."""
    return WIDE + (backdrop(*WIDE)
                   + outlined_box(64, 66, 220, 60, 30, WHITE, OUTLINE, 3)
                   + [circle(110, 96, 16, ACCENT), circle(160, 96, 10, LINE), circle(196, 96, 10, LINE)]
                   + bars(LINE, (226, 88, 40, 16))
                   + [rounded_box(284, 86, 36, 20, 6, GREY)]
                   + bars(GREY, (320, 92, 40, 8))
                   + outlined_box(360, 70, 120, 52, 26, WHITE, ACCENT, 3)
                   + bars(ACCENT, (382, 84, 16, 24))
                   + bars(LINE, (408, 92, 52, 8)),)


def dareduziv_field():
    """A text field with dictated lines, the caret at their end, and the
    dictation's play button."""
    return WIDE + (backdrop(*WIDE)
                   + outlined_box(40, 32, 456, 128, 14, WHITE, OUTLINE, 3)
                   + bars(LINE, (64, 58, 300, 12), (64, 86, 380, 12))
                   + bars(ACCENT, (64, 114, 180, 12))
                   + [rounded_box(252, 106, 4, 28, 2, INK), circle(452, 122, 18, ACCENT),
                      rounded_box(446, 114, 14, 16, 3, WHITE)],)


def macros():
    """A macro's text with its name as a chip, and its fields as chips below."""
    chips = []
    for i, colour in enumerate((ACCENT, ACCENT, LINE)):
        x = 40 + i * 160
        chips += outlined_box(x, 118, 136, 44, 22, WHITE, OUTLINE if colour == LINE else ACCENT, 3)
        chips += bars(colour, (x + 30, 136, 76, 8))
    return WIDE + (backdrop(*WIDE)
                   + outlined_box(40, 28, 456, 72, 14, WHITE, OUTLINE, 3)
                   + bars(ACCENT, (62, 52, 96, 24))
                   + bars(LINE, (170, 58, 120, 12), (302, 58, 74, 12), (388, 58, 86, 12))
                   + chips,)


def ehr_computer():
    """A computer screen showing a patient's note, on its stand."""
    return (208, 208, [circle(104, 104, 100, ACCENT_SOFT)]
            + outlined_box(28, 44, 152, 104, 10, WHITE, GREY, 5)
            + [rounded_box(33, 49, 142, 18, 4, ACCENT)]
            + bars(LINE, (46, 80, 90, 8), (46, 98, 116, 8))
            + bars(ACCENT, (46, 116, 64, 8))
            + [rounded_box(112, 110, 3, 20, 1.5, INK), rounded_box(94, 148, 20, 18, 2, GREY)]
            + bars(GREY, (66, 164, 76, 10)))


def macros_folder_image():
    """A folder holding a macro's text, its name as a chip: the home macros
    card's guided setup, shown at 48 x 48."""
    return (96, 96, [rounded_box(6, 16, 36, 16, 6, ACCENT),
                     rounded_box(6, 24, 84, 60, 10, ACCENT),
                     rounded_box(12, 36, 72, 42, 7, WHITE)]
            + bars(ACCENT, (20, 46, 26, 10))
            + bars(LINE, (52, 48, 24, 6), (20, 64, 56, 6)))


PICTURES = {
    "welcome_mic.png": welcome_mic,
    "dareduziv_field.png": dareduziv_field,
    "macros.png": macros,
    "ehr_computer.png": ehr_computer,
    "macros_folder_image.png": macros_folder_image,
}


def main():
    for name, draw in PICTURES.items():
        width, height, shapes = draw()
        path = os.path.join(ASSETS, name)
        write_png(path, render(width, height, shapes))
        print("wrote", os.path.normpath(path))
    return 0


if __name__ == "__main__":
    sys.exit(main())
