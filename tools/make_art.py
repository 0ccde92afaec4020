#!/usr/bin/env python3
"""Writes the button pictures of the "Edit" step as SVG files.

formats/art/: one picture per format and device button in three states (normal, "_sel" hot,
"_press" chosen / pressed), the favorite button pictures and the "Add to Favorites" icon.
Options/art/: the expand / collapse button and the header icons of the option pages.

One template per shape keeps every state of every button in the same style: a rounded white
badge with a hairline on the cream panel; hot adds a gold ring; chosen fills light gold with a
gold ring and sits one pixel lower. Run it after changing a template:
    python3 tools/make_art.py
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

CHARCOAL = "#5E5A52"
INK = "#45423D"
HAIRLINE = "#C0C0C0"
GOLD = "#C08801"
LIGHT_GOLD = "#F7DD71"
WHITE = "#FFFFFF"
CHROME = "#3C3A36"
CHROME_HOT = "#4B4843"
CHROME_PRESS = "#2E2D2A"
FAV = "#FF004E"

FONT = "font-family=\"Open Sans\" font-weight=\"bold\""

STATES = {
    # name suffix: (badge fill, ring colour, ring width, vertical offset, ink)
    "": (WHITE, HAIRLINE, 1, 0, CHARCOAL),
    "_sel": (WHITE, GOLD, 2, 0, INK),
    "_press": (LIGHT_GOLD, GOLD, 2, 1, INK),
}


def svg(size, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {size} {size}">\n{body}\n</svg>\n')


def stroke(ink, width=2):
    return (f'fill="none" stroke="{ink}" stroke-width="{width}" '
            'stroke-linecap="round" stroke-linejoin="round"')


# ---- symbols of the format badges, drawn in a box from (20, 8) to (44, 32) ----

def sym_film(ink):
    s = stroke(ink)
    holes = "".join(f'<rect x="{x}" y="{y}" width="2" height="2" fill="{ink}"/>'
                    for x in (22, 40) for y in (12, 17, 22, 27))
    return (f'<rect x="19" y="9" width="26" height="22" rx="2" {s}/>'
            f'<line x1="25" y1="9" x2="25" y2="31" {s}/><line x1="39" y1="9" x2="39" y2="31" {s}/>' + holes)


def sym_disc(ink):
    s = stroke(ink)
    return (f'<circle cx="32" cy="20" r="11" {s}/><circle cx="32" cy="20" r="3" {s}/>'
            f'<path d="M 25 16 A 8 8 0 0 1 28 13" {s}/>')


def sym_play(ink):
    s = stroke(ink)
    return f'<circle cx="32" cy="20" r="11" {s}/><path d="M 29 15 L 37 20 L 29 25 Z" {s}/>'


def sym_screen(ink):
    s = stroke(ink)
    return (f'<rect x="19" y="9" width="26" height="18" rx="2" {s}/>'
            f'<line x1="27" y1="31" x2="37" y2="31" {s}/><line x1="32" y1="27" x2="32" y2="31" {s}/>'
            f'<path d="M 30 14 L 36 18 L 30 22 Z" fill="{ink}"/>')


def sym_note(ink):
    s = stroke(ink)
    return (f'<path d="M 29 28 L 29 11 L 40 9 L 40 25" {s}/>'
            f'<circle cx="26" cy="28" r="3" fill="{ink}"/><circle cx="37" cy="25" r="3" fill="{ink}"/>')


def sym_mobile(ink):
    s = stroke(ink)
    return (f'<rect x="25" y="8" width="14" height="24" rx="3" {s}/>'
            f'<path d="M 30 16 L 35 19.5 L 30 23 Z" fill="{ink}"/>')


def sym_layers(ink):
    # Tracks stacked behind the picture: every track kept.
    s = stroke(ink)
    return (f'<rect x="19" y="17" width="18" height="14" rx="2" {s}/>'
            f'<path d="M 23 17 L 23 13 L 41 13 L 41 27 L 37 27" {s}/>'
            f'<path d="M 27 13 L 27 9 L 45 9 L 45 23 L 41 23" {s}/>'
            f'<path d="M 26 21 L 31 24 L 26 27 Z" fill="{ink}"/>')


def sym_globe(ink):
    s = stroke(ink)
    return (f'<circle cx="32" cy="20" r="11" {s}/><ellipse cx="32" cy="20" rx="4.5" ry="11" {s}/>'
            f'<line x1="21" y1="20" x2="43" y2="20" {s}/>')


def sym_squeeze(ink):
    # Two arrows pressing on a bar: the same picture in fewer bytes.
    s = stroke(ink)
    return (f'<path d="M 19 13 L 26 20 L 19 27 M 19 20 L 26 20" {s}/>'
            f'<path d="M 45 13 L 38 20 L 45 27 M 45 20 L 38 20" {s}/>'
            f'<line x1="32" y1="10" x2="32" y2="30" {s}/>')


FORMATS = [
    ("avi", "AVI", sym_film),
    ("mpeg", "MPEG", sym_disc),
    ("wmv", "WMV", sym_play),
    ("flv", "FLV", sym_screen),
    ("mp4", "MP4", sym_film),
    ("3gp", "3GP", sym_mobile),
    ("mp3", "MP3", sym_note),
    ("hdvideo", "HD", sym_screen),
    ("mkv", "MKV", sym_layers),
    ("webm", "WEBM", sym_globe),
    ("mp4hevc", "HEVC", sym_film),
    ("av1", "AV1", sym_squeeze),
]


# ---- device silhouettes, drawn in a box from (16, 6) to (48, 38) ----

def dev_phone(ink):
    s = stroke(ink)
    return (f'<rect x="24" y="6" width="16" height="29" rx="3" {s}/>'
            f'<line x1="30" y1="9.5" x2="34" y2="9.5" {s}/><circle cx="32" cy="31.5" r="1" fill="{ink}"/>')


def dev_keypad_phone(ink):
    s = stroke(ink)
    keys = "".join(f'<rect x="{x}" y="{y}" width="2" height="2" fill="{ink}"/>'
                   for x in (27, 31, 35) for y in (24, 28))
    return (f'<rect x="24" y="6" width="16" height="29" rx="3" {s}/>'
            f'<rect x="27" y="10" width="10" height="9" rx="1" {s}/>' + keys)


def dev_tablet(ink):
    s = stroke(ink)
    return (f'<rect x="19" y="7" width="26" height="30" rx="3" {s}/>'
            f'<rect x="23" y="11" width="18" height="20" rx="1" fill="none" stroke="{ink}" stroke-width="1"/>'
            f'<circle cx="32" cy="34" r="1" fill="{ink}"/>')


def dev_wheel_player(ink):
    s = stroke(ink)
    return (f'<rect x="23" y="6" width="18" height="30" rx="4" {s}/>'
            f'<rect x="26" y="9" width="12" height="9" rx="1" fill="none" stroke="{ink}" stroke-width="1"/>'
            f'<circle cx="32" cy="27" r="5" {s}/><circle cx="32" cy="27" r="1.5" fill="{ink}"/>')


def dev_wide_player(ink):
    s = stroke(ink)
    return (f'<rect x="15" y="11" width="34" height="21" rx="4" {s}/>'
            f'<rect x="19" y="14" width="22" height="15" rx="1" fill="none" stroke="{ink}" stroke-width="1"/>'
            f'<circle cx="45" cy="21.5" r="1.5" fill="{ink}"/>')


def dev_handheld(ink):
    s = stroke(ink)
    return (f'<rect x="13" y="12" width="38" height="19" rx="9.5" {s}/>'
            f'<rect x="24" y="15" width="16" height="13" rx="1" fill="none" stroke="{ink}" stroke-width="1"/>'
            f'<path d="M 17 21.5 L 21 21.5 M 19 19.5 L 19 23.5" {s}/>'
            f'<circle cx="45" cy="19.5" r="1.2" fill="{ink}"/><circle cx="45" cy="23.5" r="1.2" fill="{ink}"/>')


def dev_console(ink):
    s = stroke(ink)
    return (f'<path d="M 22 14 C 16 14 13 22 14 28 C 15 33 19 33 22 29 L 24 27 L 40 27 L 42 29 '
            f'C 45 33 49 33 50 28 C 51 22 48 14 42 14 Z" {s}/>'
            f'<path d="M 20 19.5 L 25 19.5 M 22.5 17 L 22.5 22" {s}/>'
            f'<circle cx="40" cy="18" r="1.3" fill="{ink}"/><circle cx="43" cy="21" r="1.3" fill="{ink}"/>'
            f'<circle cx="37" cy="21" r="1.3" fill="{ink}"/>')


def dev_settop(ink):
    s = stroke(ink)
    return (f'<rect x="14" y="17" width="36" height="11" rx="3" {s}/>'
            f'<line x1="18" y1="31" x2="22" y2="31" {s}/><line x1="42" y1="31" x2="46" y2="31" {s}/>'
            f'<circle cx="20" cy="22.5" r="1.3" fill="{ink}"/>'
            f'<line x1="34" y1="22.5" x2="45" y2="22.5" {s}/>'
            f'<path d="M 26 12 L 32 8 L 38 12" {s}/>')


def dev_wide_phone(ink):
    # A phone held sideways, playing.
    s = stroke(ink)
    return (f'<rect x="13" y="11" width="38" height="21" rx="4" {s}/>'
            f'<circle cx="17.5" cy="21.5" r="1" fill="{ink}"/>'
            f'<path d="M 29 16 L 37 21.5 L 29 27 Z" fill="{ink}"/>')


def dev_phone_and_tablet(ink):
    # A tablet with a phone in front of it; the tablet's outline stops short of the phone.
    s = stroke(ink)
    return (f'<path d="M 30 37 L 20 37 Q 17 37 17 34 L 17 10 Q 17 7 20 7 L 37 7 Q 40 7 40 10 L 40 11" {s}/>'
            f'<rect x="34" y="15" width="13" height="22" rx="2.5" {s}/>'
            f'<circle cx="40.5" cy="18.5" r="1" fill="{ink}"/>'
            f'<rect x="21" y="11" width="10" height="22" rx="1" fill="none" stroke="{ink}" stroke-width="1"/>')


def dev_nav_phone(ink):
    # A phone with a punched camera and three navigation marks at the bottom.
    s = stroke(ink)
    return (f'<rect x="24" y="6" width="16" height="29" rx="4" {s}/>'
            f'<circle cx="32" cy="10" r="1.2" fill="{ink}"/>'
            f'<circle cx="28" cy="31" r="0.9" fill="{ink}"/><circle cx="32" cy="31" r="0.9" fill="{ink}"/>'
            f'<circle cx="36" cy="31" r="0.9" fill="{ink}"/>')


def dev_flat_tv(ink):
    s = stroke(ink)
    return (f'<rect x="12" y="8" width="40" height="24" rx="2" {s}/>'
            f'<path d="M 20 32 L 18 36 M 44 32 L 46 36" {s}/>'
            f'<text x="32" y="24.5" text-anchor="middle" {FONT} font-size="11" fill="{ink}">4K</text>')


def dev_upload(ink):
    # A browser window with an arrow going up.
    s = stroke(ink)
    return (f'<rect x="14" y="8" width="36" height="27" rx="3" {s}/>'
            f'<line x1="14" y1="14" x2="50" y2="14" fill="none" stroke="{ink}" stroke-width="1"/>'
            f'<circle cx="18" cy="11" r="1" fill="{ink}"/><circle cx="21.5" cy="11" r="1" fill="{ink}"/>'
            f'<path d="M 32 31 L 32 19 M 27 24 L 32 19 L 37 24" {s}/>')


def dev_paper_plane(ink):
    s = stroke(ink)
    return (f'<path d="M 14 22 L 49 8 L 41 35 L 31 28 Z" {s}/>'
            f'<path d="M 49 8 L 31 28 L 31 35 L 35 31" {s}/>')


DEVICES = [
    ("ipodclassic", "Classic", dev_wheel_player),
    ("iphone", "iPhone", dev_phone),
    ("ipodtouch", "Touch", dev_phone),
    ("ipodnano", "Nano", dev_wheel_player),
    ("ipad", "iPad", dev_tablet),
    ("appletv", "TV box", dev_settop),
    ("htc", "HTC", dev_phone),
    ("nexus", "Nexus", dev_phone),
    ("nokia", "Nokia", dev_keypad_phone),
    ("blackberry", "Blackberry", dev_keypad_phone),
    ("iriver", "iRiver", dev_wheel_player),
    ("creative", "Zen", dev_wide_player),
    ("zune", "Zune", dev_wide_player),
    ("archos", "Archos", dev_wide_player),
    ("archos7", "Archos 7", dev_tablet),
    ("xbox", "Xbox 360", dev_console),
    ("ps3", "PS3", dev_console),
    ("psp", "PSP", dev_handheld),
    ("phonehd", "Phone HD", dev_wide_phone),
    ("iphone4k", "iPhone 4K", dev_phone_and_tablet),
    ("android", "Android", dev_nav_phone),
    ("smarttv", "Smart TV", dev_flat_tv),
    ("videosite", "Upload", dev_upload),
    ("smallshare", "Share", dev_paper_plane),
]


def badge(state, symbol, caption, caption_size):
    fill, ring, ring_width, dy, ink = STATES[state]
    inset = 2 + ring_width / 2
    body = (f'<g transform="translate(0 {dy})">'
            f'<rect x="{inset}" y="{inset}" width="{64 - 2 * inset}" height="{64 - 2 * inset}" rx="8" '
            f'fill="{fill}" stroke="{ring}" stroke-width="{ring_width}"/>'
            f'{symbol(ink)}'
            f'<text x="32" y="{53 if caption_size > 12 else 52}" text-anchor="middle" {FONT} '
            f'font-size="{caption_size}" fill="{ink}">{caption}</text></g>')
    return svg(64, body)


def caption_size(text):
    # One size for every device, small enough for the longest name to stay inside the badge.
    return 10


def favorite(fill, star, dy):
    # A dark tile: the button paints the favorite's name in light grey over its lower half.
    body = (f'<g transform="translate(0 {dy})">'
            f'<rect x="2" y="2" width="60" height="60" rx="8" fill="{fill}"/>'
            f'<path d="M 32 7 L 35.5 15.2 L 44.4 16 L 37.7 21.9 L 39.7 30.6 L 32 26 L 24.3 30.6 '
            f'L 26.3 21.9 L 19.6 16 L 28.5 15.2 Z" fill="{star}" stroke="{star}" stroke-width="1.5" '
            f'stroke-linejoin="round"/></g>')
    return svg(64, body)


def add_favorite_icon(ink, dy):
    # 24-px icon of the "Add to Favorites" button: a star outline with a plus.
    s = stroke(ink)
    body = (f'<g transform="translate(0 {dy})">'
            f'<path d="M 10 3 L 12.2 8 L 17.5 8.5 L 13.5 12 L 14.7 17.2 L 10 14.4 L 5.3 17.2 L 6.5 12 '
            f'L 2.5 8.5 L 7.8 8 Z" {s}/>'
            f'<path d="M 19 14 L 19 22 M 15 18 L 23 18" {s}/></g>')
    return svg(24, body)


# ---- option pages ----

def expand_button(direction, fill, ring, ink, dy):
    # 20-px round button; "collapse" (shown while the page is collapsed) points down, "expand" up.
    s = stroke(ink)
    arrow = "M 6 8.5 L 10 12.5 L 14 8.5" if direction == "down" else "M 6 11.5 L 10 7.5 L 14 11.5"
    body = (f'<g transform="translate(0 {dy})"><circle cx="10" cy="10" r="8.5" fill="{fill}" '
            f'stroke="{ring}" stroke-width="1"/><path d="{arrow}" {s}/></g>')
    return svg(20, body)


def page_icon(kind):
    # 20-px header icons in the accent gold (recoloured with the theme).
    s = stroke(GOLD)
    if kind == "path":
        d = (f'<path d="M 2 5 L 7.5 5 L 9.5 7 L 18 7 L 18 16 L 2 16 Z" {s}/>'
             f'<path d="M 8 11.5 L 12 11.5 M 10.5 10 L 12 11.5 L 10.5 13" {s}/>')
    elif kind == "video":
        d = (f'<rect x="2" y="5" width="11" height="10" rx="2" {s}/>'
             f'<path d="M 13 9 L 18 6 L 18 14 L 13 11" {s}/>')
    elif kind == "edit":
        d = (f'<path d="M 3 6 L 17 6 M 3 14 L 17 14" {s}/>'
             f'<circle cx="7" cy="6" r="2" fill="{WHITE}" stroke="{GOLD}" stroke-width="2"/>'
             f'<circle cx="13" cy="14" r="2" fill="{WHITE}" stroke="{GOLD}" stroke-width="2"/>')
    else:  # audio
        d = (f'<path d="M 3 8 L 6 8 L 10 4.5 L 10 15.5 L 6 12 L 3 12 Z" {s}/>'
             f'<path d="M 13 7.5 C 14.5 9 14.5 11 13 12.5 M 15.5 5 C 18.5 8 18.5 12 15.5 15" {s}/>')
    return svg(20, d)


def write(folder, name, text):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name + ".svg"), "w", encoding="utf-8") as f:
        f.write(text)


def main():
    formats = os.path.join(ROOT, "formats", "art")
    options = os.path.join(ROOT, "Options", "art")
    for name, caption, symbol in FORMATS:
        for state in STATES:
            write(formats, name + state, badge(state, symbol, caption, 15))
    for name, caption, shape in DEVICES:
        for state in STATES:
            write(formats, name + state, badge(state, shape, caption, caption_size(caption)))
    write(formats, "favorite", favorite(CHROME, FAV, 0))
    write(formats, "favorite_hot", favorite(CHROME_HOT, "#FF3371", 0))
    write(formats, "favorite_press", favorite(CHROME_PRESS, GOLD, 1))
    write(formats, "icons_fav", add_favorite_icon(CHARCOAL, 0))
    write(formats, "icons_fav_sel", add_favorite_icon(GOLD, 0))
    write(formats, "icons_fav_press", add_favorite_icon(INK, 1))
    for direction, base in (("down", "collapse"), ("up", "expand")):
        write(options, base, expand_button(direction, WHITE, HAIRLINE, CHARCOAL, 0))
        write(options, base + "_sel", expand_button(direction, WHITE, GOLD, INK, 0))
        write(options, base + "_press", expand_button(direction, LIGHT_GOLD, GOLD, INK, 1))
    for kind in ("path", "video", "edit", "audio"):
        write(options, "page_" + kind, page_icon(kind))
    return 0


if __name__ == "__main__":
    sys.exit(main())
