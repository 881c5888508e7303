#!/usr/bin/env python3
"""Finds the 800 x 600 window on a screenshot of a plain background and checks its corners: the
pixel at each corner is the background (transparent), and along each corner's diagonal the first
pixel that is not the background is a blend between it and the window (antialiased), not the
window's own colour.

    wayland_corners.py SCREENSHOT 0xRRGGBB           exit 0 when such a window is there
    wayland_corners.py --absent SCREENSHOT 0xRRGGBB  exit 0 when no window is on the screen
"""
import sys

from PIL import Image


def main():
    args = sys.argv[1:]
    absent = args[0] == "--absent"
    if absent:
        args = args[1:]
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
    if absent:
        print("non-background pixels:", len(xs))
        return 0 if not xs else 1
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
        for step in range(1, 20):
            p = pixels[cx + dx * step, cy + dy * step]
            if not near(p, background):
                if near(p, inner, 3):
                    print("corner", (cx, cy), "edge is hard (no blend):", p, "window", inner)
                    return 1
                print("corner", (cx, cy), "edge blends:", p, "between", background, "and", inner)
                break
        else:
            print("corner", (cx, cy), "no edge found")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
