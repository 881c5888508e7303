#!/usr/bin/python3
"""Finds the 800 x 600 window on a screenshot of a plain background and checks its corners: the
pixel at each corner is the background (transparent), and the rounded edge in each corner has
pixels that blend the background and the window (antialiased); a 1-bit mask leaves none.

    wayland_corners.py SCREENSHOT 0xRRGGBB    exit 0 when such a window is there
"""
import sys

from PIL import Image


def main():
    args = sys.argv[1:]
    image = Image.open(args[0]).convert("RGB")
    value = int(args[1], 16)
    background = ((value >> 16) & 255, (value >> 8) & 255, value & 255)
    width, height = image.size
    pixels = image.load()

    def near(a, b, tolerance=6):
        return all(abs(x - y) <= tolerance for x, y in zip(a, b))

    xs, ys = [], []
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            if not near(pixels[x, y], background):
                xs.append(x)
                ys.append(y)
    if not xs:
        print("no window on the screen")
        return 1
    left, top, right, bottom = min(xs), min(ys), max(xs), max(ys)
    # The bounding box, exact to the pixel: scan the edges of the sampled box.
    while left > 0 and any(not near(pixels[left - 1, y], background) for y in range(top, bottom + 1)):
        left -= 1
    while top > 0 and any(not near(pixels[x, top - 1], background) for x in range(left, right + 1)):
        top -= 1
    while right + 1 < width and any(not near(pixels[right + 1, y], background) for y in range(top, bottom + 1)):
        right += 1
    while bottom + 1 < height and any(not near(pixels[x, bottom + 1], background) for x in range(left, right + 1)):
        bottom += 1
    size = (right - left + 1, bottom - top + 1)
    print("window at", (left, top), "size", size)
    if size != (800, 600):
        print("not the 800 x 600 window")
        return 1
    corners = [((left, top), (1, 1)), ((right, top), (-1, 1)), ((left, bottom), (1, -1)), ((right, bottom), (-1, -1))]
    for (cx, cy), (dx, dy) in corners:
        if not near(pixels[cx, cy], background):
            print("corner", (cx, cy), "is not transparent:", pixels[cx, cy])
            return 1
        inner = pixels[cx + dx * 20, cy + dy * 20]
        blends = 0
        for i in range(12):
            for j in range(12):
                p = pixels[cx + dx * i, cy + dy * j]
                if not near(p, background, 12) and not near(p, inner, 12):
                    blends += 1
        print("corner", (cx, cy), "blended edge pixels:", blends, "between", background, "and", inner)
        if blends < 3:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
