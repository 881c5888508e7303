#!/usr/bin/python3
"""Draws the busy animation busy.gif: 250 x 65, a white panel with five amber dots pulsing in
sequence, 12 frames of 80 ms, looping. Needs python3-pil (scripts/setup.sh installs it).

    resources/artwork/make-busy-gif.py [output]
"""
import math
import sys

from PIL import Image, ImageDraw

WIDTH, HEIGHT = 250, 65
SCALE = 4  # drawn large, then reduced: smooth edges without an antialiasing drawer
FRAMES, FRAME_MS = 12, 80
DOTS, SPACING = 5, 26
WHITE = (255, 255, 255)
AMBER = (0xD9, 0xA6, 0x00)
PALE = (0xEF, 0xE3, 0xB8)  # amber at rest, faded towards the panel


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def frame(index):
    image = Image.new("RGB", (WIDTH * SCALE, HEIGHT * SCALE), WHITE)
    draw = ImageDraw.Draw(image)
    for dot in range(DOTS):
        # Each dot peaks in turn; a raised cosine keeps the wave soft.
        phase = (index / FRAMES - dot / (DOTS + 1)) % 1.0
        pulse = max(0.0, math.cos(phase * 2 * math.pi)) ** 2
        radius = (4.0 + 3.0 * pulse) * SCALE
        cx = (WIDTH / 2 + (dot - (DOTS - 1) / 2) * SPACING) * SCALE
        cy = HEIGHT / 2 * SCALE
        draw.ellipse((cx - radius, cy - radius, cx + radius, cy + radius),
                     fill=mix(PALE, AMBER, pulse))
    return image.resize((WIDTH, HEIGHT), Image.LANCZOS).quantize(colors=32, dither=Image.NONE)


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else "busy.gif"
    frames = [frame(i) for i in range(FRAMES)]
    frames[0].save(output, save_all=True, append_images=frames[1:], duration=FRAME_MS, loop=0,
                   optimize=False, disposal=1)


if __name__ == "__main__":
    main()
