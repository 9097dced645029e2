#!/usr/bin/env python3
"""Writes the program's SVG pictures into this folder and lists them in horavex.qrc.

Every picture is drawn on its own pixel grid (the viewBox equals the size it is shown at), with
strokes on half-pixel lines so they stay sharp at 1:1. Run it again after changing a picture.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

INK = "#23405f"      # outlines and hands
FACE = "#f5f8fc"     # clock faces, paper
AMBER = "#e08a12"    # the program's accent
AMBER_LIGHT = "#f8c65c"
BLUE = "#3b78c2"
GREEN = "#2c8a4b"
RED = "#c23b2a"

GREYS = {INK: "#7d8791", FACE: "#eceef0", AMBER: "#a9afb5", AMBER_LIGHT: "#d3d7db",
         BLUE: "#9aa2aa", GREEN: "#9aa2aa", RED: "#9aa2aa"}

written = []


def svg(name, w, h, body):
    text = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">\n{body}</svg>\n')
    with open(os.path.join(HERE, name), "w") as f:
        f.write(text)
    written.append(name)


def grey(body):
    for colour, g in GREYS.items():
        body = body.replace(colour, g)
    return body


def f(v):
    return f"{v:.3f}".rstrip("0").rstrip(".")


# --- the clock family -------------------------------------------------------------------------

def clock_face():
    # A 16 px dial: dark rim, light face, four ticks on whole pixels.
    return (f'<circle cx="8" cy="8" r="7.5" fill="{INK}"/>\n'
            f'<circle cx="8" cy="8" r="6" fill="{FACE}"/>\n'
            f'<rect x="7" y="3" width="2" height="1" fill="{INK}"/>\n'
            f'<rect x="12" y="7" width="1" height="2" fill="{INK}"/>\n'
            f'<rect x="7" y="12" width="2" height="1" fill="{INK}"/>\n'
            f'<rect x="3" y="7" width="1" height="2" fill="{INK}"/>\n')


def hand(angle_deg, length, width, colour):
    a = math.radians(angle_deg)
    x = 8 + length * math.sin(a)
    y = 8 - length * math.cos(a)
    return (f'<line x1="8" y1="8" x2="{f(x)}" y2="{f(y)}" stroke="{colour}" '
            f'stroke-width="{width}" stroke-linecap="round"/>\n')


def hub():
    return f'<rect x="7" y="7" width="2" height="2" fill="{INK}"/>\n'


# Program icon: a dial at three o'clock, every edge on a whole pixel.
svg("horavex.svg", 16, 16,
    clock_face()
    + f'<rect x="7" y="5" width="2" height="4" fill="{INK}"/>\n'
    + f'<rect x="7" y="7" width="4" height="2" fill="{AMBER}"/>\n'
    + hub())

# List_ImgAnim: the minute hand goes round in eight steps under a fixed hour hand.
for i in range(8):
    angle = i * 45
    svg(f"anim1_{i}.svg", 16, 16,
        clock_face()
        + f'<rect x="7" y="5" width="2" height="4" fill="{INK}"/>\n'
        + hand(angle, 4.5, 2, AMBER)
        + hub())

# List_ImgAnim2: the power sign pulses, its glow rising and falling over eight frames.
def power(cx, cy, r, bar_top, bar_bottom, width, colour):
    gap = math.radians(38)
    x1 = cx - r * math.sin(gap)
    y1 = cy - r * math.cos(gap)
    x2 = cx + r * math.sin(gap)
    return (f'<path d="M{f(x1)} {f(y1)} A{r} {r} 0 1 0 {f(x2)} {f(y1)}" fill="none" '
            f'stroke="{colour}" stroke-width="{width}" stroke-linecap="round"/>\n'
            f'<line x1="{f(cx)}" y1="{f(bar_top)}" x2="{f(cx)}" y2="{f(bar_bottom)}" '
            f'stroke="{colour}" stroke-width="{width}" stroke-linecap="round"/>\n')


def mix(c1, c2, t):
    a = [int(c1[i:i + 2], 16) for i in (1, 3, 5)]
    b = [int(c2[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join(f"{round(x + (y - x) * t):02x}" for x, y in zip(a, b))


for i in range(8):
    p = (1 - math.cos(2 * math.pi * i / 8)) / 2
    svg(f"anim2_{i}.svg", 16, 16,
        f'<circle cx="8" cy="8" r="7.5" fill="{INK}"/>\n'
        f'<circle cx="8" cy="8" r="6.5" fill="{mix(FACE, AMBER_LIGHT, p)}"/>\n'
        + power(8, 8.5, 4, 3.5, 8, 2, mix(INK, AMBER, p)))

# List_ImgAnim3: a timer dial that fills in five steps.
for i in range(5):
    body = clock_face()
    if i:
        a = math.radians(i * 72)
        x = 8 + 6 * math.sin(a)
        y = 8 - 6 * math.cos(a)
        large = 1 if i * 72 > 180 else 0
        body += (f'<path d="M8 8 V2 A6 6 0 {large} 1 {f(x)} {f(y)} Z" '
                 f'fill="{AMBER_LIGHT}"/>\n')
    body += f'<rect x="7" y="2" width="2" height="6" fill="{INK}"/>\n'
    body += hand(i * 72, 5, 2, AMBER) + hub()
    svg(f"anim3_{i}.svg", 16, 16, body)

# --- button glyphs ------------------------------------------------------------------------------

# List_ImgButtons, 11 x 11: 0 = the log is folded (unfold: arrow down), 1 = shown (fold: up).
svg("button_down.svg", 11, 11,
    f'<path d="M1 3H10V4H9V5H8V6H7V7H6V8H5V7H4V6H3V5H2V4H1Z" fill="{INK}"/>\n')
svg("button_up.svg", 11, 11,
    f'<path d="M5 3H6V4H7V5H8V6H9V7H10V8H1V7H2V6H3V5H4V4H5Z" fill="{INK}"/>\n')

clear_body = (f'<rect x="6" y="1" width="4" height="2" fill="{INK}"/>\n'
              f'<rect x="2" y="3" width="12" height="2" fill="{RED}"/>\n'
              f'<path d="M3.5 5.5H12.5V14.5H3.5Z" fill="{FACE}" stroke="{INK}"/>\n'
              f'<path d="M6.5 7V13M9.5 7V13" stroke="{INK}"/>\n')
dump_body = (f'<path d="M2.5 1.5H9.5L13.5 5.5V14.5H2.5Z" fill="{FACE}" stroke="{INK}"/>\n'
             f'<path d="M9.5 1.5V5.5H13.5" fill="none" stroke="{INK}"/>\n'
             f'<rect x="4" y="4" width="4" height="1" fill="{BLUE}"/>\n'
             f'<rect x="4" y="7" width="8" height="1" fill="{BLUE}"/>\n'
             f'<rect x="4" y="9" width="8" height="1" fill="{BLUE}"/>\n'
             f'<rect x="4" y="11" width="6" height="1" fill="{AMBER}"/>\n')
svg("clearlog.svg", 16, 16, clear_body)
svg("clearlog_disabled.svg", 16, 16, grey(clear_body))
svg("dumplog.svg", 16, 16, dump_body)
svg("dumplog_disabled.svg", 16, 16, grey(dump_body))

# --- tray menu pictures, 13 x 13 (Icon_Exit 13 x 12) --------------------------------------------

svg("icon_show.svg", 13, 13,
    f'<rect x="0.5" y="1.5" width="12" height="10" fill="{FACE}" stroke="{INK}"/>\n'
    f'<rect x="1" y="2" width="11" height="2" fill="{BLUE}"/>\n'
    f'<rect x="3" y="6" width="7" height="1" fill="{INK}"/>\n'
    f'<rect x="3" y="8" width="5" height="1" fill="{AMBER}"/>\n')
svg("icon_hide.svg", 13, 13,
    f'<rect x="5" y="0" width="3" height="3" fill="{INK}"/>\n'
    f'<path d="M2 3H11V4H10V5H9V6H8V7H5V6H4V5H3V4H2Z" fill="{INK}"/>\n'
    f'<rect x="0.5" y="9.5" width="12" height="3" fill="{BLUE}" stroke="{INK}"/>\n')
svg("icon_viewlog.svg", 13, 13,
    f'<rect x="0.5" y="1.5" width="12" height="10" fill="{FACE}" stroke="{INK}"/>\n'
    f'<rect x="1" y="2" width="11" height="2" fill="{BLUE}"/>\n'
    f'<path d="M1 6.5H12M1 8.5H12" stroke="{INK}" stroke-opacity="0.45"/>\n'
    f'<rect x="1" y="9" width="11" height="2" fill="{AMBER_LIGHT}"/>\n'
    f'<path d="M4.5 4V11" stroke="{INK}"/>\n')
svg("icon_optionz.svg", 13, 13,
    f'<path d="M1 2.5H12M1 6.5H12M1 10.5H12" stroke="{INK}"/>\n'
    f'<rect x="7.5" y="0.5" width="3" height="4" fill="{AMBER}" stroke="{INK}"/>\n'
    f'<rect x="2.5" y="4.5" width="3" height="4" fill="{AMBER}" stroke="{INK}"/>\n'
    f'<rect x="5.5" y="8.5" width="3" height="4" fill="{AMBER}" stroke="{INK}"/>\n')
svg("icon_statz.svg", 13, 13,
    f'<rect x="1.5" y="6.5" width="2" height="5" fill="{BLUE}" stroke="{INK}"/>\n'
    f'<rect x="5.5" y="1.5" width="2" height="10" fill="{AMBER}" stroke="{INK}"/>\n'
    f'<rect x="9.5" y="4.5" width="2" height="7" fill="{BLUE}" stroke="{INK}"/>\n'
    f'<rect x="0" y="12" width="13" height="1" fill="{INK}"/>\n')
svg("icon_alarm.svg", 13, 13,
    f'<circle cx="2.5" cy="2.5" r="2" fill="{AMBER}" stroke="{INK}" stroke-width="0.8"/>\n'
    f'<circle cx="10.5" cy="2.5" r="2" fill="{AMBER}" stroke="{INK}" stroke-width="0.8"/>\n'
    f'<path d="M3 11.5L1.5 12.5M10 11.5L11.5 12.5" stroke="{INK}" stroke-linecap="round"/>\n'
    f'<circle cx="6.5" cy="7" r="5" fill="{INK}"/>\n'
    f'<circle cx="6.5" cy="7" r="3.9" fill="{FACE}"/>\n'
    f'<path d="M6.5 4V7.5H9" fill="none" stroke="{INK}"/>\n')
svg("icon_exit.svg", 13, 12,
    power(6.5, 6.5, 4.6, 1.2, 6, 1.6, RED))

# --- session pictures ---------------------------------------------------------------------------

# Icon_Login / Icon_Logout, 12 x 12: an arrow going in at a door frame, or out of it.
svg("icon_login.svg", 12, 12,
    f'<path d="M6 0.5H10.5V11.5H6" fill="none" stroke="{INK}"/>\n'
    f'<rect x="0" y="5" width="5" height="2" fill="{GREEN}"/>\n'
    f'<path d="M5 2H6V3H7V4H8V5H9V7H8V8H7V9H6V10H5Z" fill="{GREEN}"/>\n')
svg("icon_logout.svg", 12, 12,
    f'<path d="M6 0.5H1.5V11.5H6" fill="none" stroke="{INK}"/>\n'
    f'<rect x="3" y="5" width="5" height="2" fill="{RED}"/>\n'
    f'<path d="M8 2H9V3H10V4H11V5H12V7H11V8H10V9H9V10H8Z" fill="{RED}"/>\n')
# Icon_Session, 10 x 13: an hourglass.
svg("icon_session.svg", 10, 13,
    f'<rect x="0" y="0" width="10" height="1" fill="{INK}"/>\n'
    f'<rect x="0" y="12" width="10" height="1" fill="{INK}"/>\n'
    f'<path d="M1.5 1V3.5L4.5 6.5L1.5 9.5V12M8.5 1V3.5L5.5 6.5L8.5 9.5V12" fill="none" '
    f'stroke="{INK}"/>\n'
    f'<path d="M3 3.5H7L5 5.5Z" fill="{AMBER}"/>\n'
    f'<path d="M5 7.5L7.5 10V11.5H2.5V10Z" fill="{AMBER}"/>\n'
    f'<rect x="4.5" y="6" width="1" height="3" fill="{AMBER}"/>\n')

# Icon_User, 10 x 13: a head and shoulders, for the details popup's user line.
svg("icon_user.svg", 10, 13,
    f'<circle cx="5" cy="3" r="2.5" fill="{BLUE}" stroke="{INK}" stroke-width="0.8"/>\n'
    f'<path d="M0.5 12.5V10.5C0.5 8 2.5 6.5 5 6.5C7.5 6.5 9.5 8 9.5 10.5V12.5Z" fill="{BLUE}" '
    f'stroke="{INK}" stroke-width="0.8"/>\n')

# --- button glyphs shared by the windows, 13 x 13 -------------------------------------------------

# The OK tick of every window, and its greyed picture for a disabled button.
ok_body = (f'<path d="M2 7L5 10L11 3" fill="none" stroke="{GREEN}" stroke-width="2.2" '
           f'stroke-linecap="round" stroke-linejoin="round"/>\n')
svg("ok.svg", 13, 13, ok_body)
svg("ok_disabled.svg", 13, 13, grey(ok_body))
# Abort: a ring with a slanted bar, "leave things as they are".
abort_body = (f'<circle cx="6.5" cy="6.5" r="5" fill="none" stroke="{RED}" stroke-width="1.6"/>\n'
              f'<path d="M3.5 9.5L9.5 3.5" stroke="{RED}" stroke-width="1.6"/>\n')
svg("abort.svg", 13, 13, abort_body)
svg("abort_disabled.svg", 13, 13, grey(abort_body))

# --- the about box ---------------------------------------------------------------------------

def wordmark(x, baseline, colour):
    # "Horavex" in strokes (no font needed to draw it): capital 24 px, small letters 16 px.
    letters = [
        (20, "M0 -24V0M14 -24V0M0 -12H14"),                                   # H
        (21, "M8 -16A8 8 0 1 0 8 0A8 8 0 1 0 8 -16Z"),                       # o
        (14, "M0 -16V0M0 -8C0 -13 3.5 -16 9 -16"),                            # r
        (20, "M7 -16A7 8 0 1 0 7 0A7 8 0 1 0 7 -16ZM14 -16V0"),              # a
        (19, "M0 -16L7 0L14 -16"),                                            # v
        (20, "M0.5 -8H15C15 -13 12 -16 7.5 -16C3 -16 0 -12.5 0 -8C0 -3 3 0 7.5 0"
             "C10.5 0 13 -1.5 14.5 -4"),                                      # e
        (19, "M0 -16L14 0M14 -16L0 0"),                                       # x
    ]
    out = ""
    for advance, d in letters:
        out += (f'<path transform="translate({f(x)} {f(baseline)})" d="{d}" fill="none" '
                f'stroke="{colour}" stroke-width="3.4" stroke-linecap="round" '
                f'stroke-linejoin="round"/>\n')
        x += advance
    return out


def about_background():
    w, h = 365, 183
    body = ('<defs>\n'
            f'<linearGradient id="paper" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{FACE}"/><stop offset="1" stop-color="#dce6f2"/>'
            '</linearGradient>\n'
            f'<linearGradient id="band" x1="0" y1="0" x2="1" y2="0">'
            f'<stop offset="0" stop-color="{INK}"/><stop offset="1" stop-color="{BLUE}"/>'
            '</linearGradient>\n'
            '</defs>\n'
            f'<rect width="{w}" height="{h}" fill="url(#paper)"/>\n'
            f'<rect width="{w}" height="52" fill="url(#band)"/>\n'
            f'<rect y="52" width="{w}" height="2" fill="{AMBER}"/>\n')
    body += wordmark(24, 40, FACE)
    # A day of sessions on a time line, what the program keeps.
    body += f'<rect x="176" y="36" width="170" height="1" fill="{FACE}" opacity="0.5"/>\n'
    for x0, length, colour in ((180, 34, AMBER_LIGHT), (220, 18, FACE), (244, 46, AMBER_LIGHT),
                               (296, 12, FACE), (314, 28, AMBER_LIGHT)):
        body += (f'<rect x="{x0}" y="32" width="{length}" height="9" rx="2" fill="{colour}"/>\n')
    # The OK button's playground.
    body += (f'<rect x="1.5" y="101.5" width="193" height="80" rx="4" fill="#ffffff" '
             f'fill-opacity="0.55" stroke="{INK}" stroke-opacity="0.18"/>\n')
    # The clock on the right-hand part.
    cx, cy, r = 275, 100, 42
    body += (f'<circle cx="{cx}" cy="{cy + 2}" r="{r}" fill="{INK}" opacity="0.15"/>\n'
             f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{INK}"/>\n'
             f'<circle cx="{cx}" cy="{cy}" r="{r - 4}" fill="{FACE}"/>\n')
    for i in range(12):
        a = math.radians(i * 30)
        outer, inner = r - 7, (r - 13 if i % 3 == 0 else r - 10)
        body += (f'<line x1="{f(cx + inner * math.sin(a))}" y1="{f(cy - inner * math.cos(a))}" '
                 f'x2="{f(cx + outer * math.sin(a))}" y2="{f(cy - outer * math.cos(a))}" '
                 f'stroke="{INK}" stroke-width="{2.4 if i % 3 == 0 else 1.4}" '
                 f'stroke-linecap="round"/>\n')
    for angle, length, width, colour in ((-60, 20, 4, INK), (60, 29, 3, INK), (150, 31, 1.4, RED)):
        a = math.radians(angle)
        body += (f'<line x1="{cx}" y1="{cy}" x2="{f(cx + length * math.sin(a))}" '
                 f'y2="{f(cy - length * math.cos(a))}" stroke="{colour}" stroke-width="{width}" '
                 f'stroke-linecap="round"/>\n')
    body += (f'<circle cx="{cx}" cy="{cy}" r="4" fill="{AMBER}" stroke="{INK}"/>\n')
    # Bug reports and suggestions: a letter and a speech bubble, under the clock.
    body += (f'<rect x="249.5" y="154.5" width="21" height="14" rx="1.5" fill="{FACE}" '
             f'stroke="{INK}"/>\n'
             f'<path d="M250 155L260 163L270 155" fill="none" stroke="{INK}"/>\n'
             f'<path d="M278.5 154.5H299.5V165.5H287L282 169.5V165.5H278.5Z" fill="{AMBER_LIGHT}" '
             f'stroke="{INK}" stroke-linejoin="round"/>\n'
             f'<circle cx="284" cy="160" r="1.2" fill="{INK}"/>\n'
             f'<circle cx="289" cy="160" r="1.2" fill="{INK}"/>\n'
             f'<circle cx="294" cy="160" r="1.2" fill="{INK}"/>\n')
    return body


svg("about_background.svg", 365, 183, about_background())


def star(cx, cy, r, colour):
    points = []
    for i in range(10):
        a = math.radians(i * 36)
        rr = r if i % 2 == 0 else r * 0.45
        points.append(f"{f(cx + rr * math.sin(a))},{f(cy - rr * math.cos(a))}")
    return f'<polygon points="{" ".join(points)}" fill="{colour}" stroke="{INK}" stroke-width="0.6"/>\n'


# The hidden picture, 57 x 17: a ribbon of stars that the clock hides behind its face.
svg("about_hidden.svg", 57, 17,
    f'<rect x="3.5" y="3.5" width="50" height="10" rx="5" fill="{AMBER_LIGHT}" stroke="{AMBER}"/>\n'
    + star(11, 8.5, 6.5, AMBER) + star(28.5, 8.5, 8, RED) + star(46, 8.5, 6.5, AMBER))

with open(os.path.join(HERE, "horavex.qrc"), "w") as q:
    q.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n<qresource prefix="/pictures">\n')
    for name in written:
        q.write(f"    <file>{name}</file>\n")
    q.write("</qresource>\n</RCC>\n")
