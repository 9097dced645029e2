"""Where the session details popup landed in a screenshot, relative to the main window.

Usage: popup_geometry.py IMAGE.ppm. Prints "dx dy": the popup's outer top-left minus the main
window's bottom-left corner; exit 1 when either cannot be found.
The popup is the rectangle framed by black lines at least 100 pixels long, 72 pixels high; the
main window is placed by the long runs of its background grey (about 236).
"""
import sys

with open(sys.argv[1], "rb") as f:
    data = f.read()
# Binary PPM: "P6\n<width> <height>\n<maxval>\n" then RGB bytes.
fields = data.split(maxsplit=4)
width, height = int(fields[1]), int(fields[2])
pixels = fields[4]
if len(pixels) > width * height * 3:
    pixels = pixels[len(pixels) - width * height * 3:]


def rgb(x, y):
    i = (y * width + x) * 3
    return pixels[i], pixels[i + 1], pixels[i + 2]


def runs_of(matches, least):
    """(row, start, length) of every horizontal run of pixels that `matches` (a colour or a
    test of one) at least `least` pixels long."""
    if isinstance(matches, tuple):
        colour = matches
        matches = lambda pixel: pixel == colour  # noqa: E731
    found = []
    for y in range(height):
        x = 0
        while x < width:
            if matches(rgb(x, y)):
                start = x
                while x < width and matches(rgb(x, y)):
                    x += 1
                if x - start >= least:
                    found.append((y, start, x - start))
            else:
                x += 1
    return found


# The window's background fills its menu bar and panels in long runs; its frame and the
# compositor's wallpaper never do.
# (A shade lighter or darker as the window is active or not.)
body = runs_of(lambda p: p[0] == p[1] == p[2] and 232 <= p[0] <= 240, 200)
if not body:
    sys.exit("no main window")
main_left = min(start for _, start, _ in body)
# Its bottom: the title bar above looks different as the window is active or not.
main_bottom = max(y for y, _, _ in body)

runs = runs_of((0, 0, 0), 100)
for top, start, length in runs:
    if any(y == top + 71 and s == start and n == length for y, s, n in runs):
        print(start - main_left, top - main_bottom)
        sys.exit(0)
sys.exit("no popup")
