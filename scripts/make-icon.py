# The product icon, a white keyhole on a blue rounded square, in the forms VxShell.dll holds:
#   shell/VxShell.ico              the icon (16 to 48 px, 32-bit with alpha)
#   shell/menu-icon/menu-N.bmp     the menu entry's bitmap for each small-icon size N
# Makes them all again (one command), or with --check says which checked-in file differs from
# what this script makes now and exits 1 (a ctest runs it):
#   python3 scripts/make-icon.py [--check] [SHELL_FOLDER]     (default: the tree's shell/)
#   python3 scripts/make-icon.py OUT.ico                      (the icon alone)
# image(size) is also imported by other scripts: one ICO entry of the icon.
import math
import os
import struct
import sys

ICON_SIZES = [16, 20, 24, 32, 48]
# SM_CXSMICON at 100, 125, 150, 175, 200, 250, 300 and 400 % scaling; VxModule.h has the same
# list and VxShell.rc the resources (id 100 + size).
MENU_SIZES = [16, 20, 24, 28, 32, 40, 48, 64]


def pixel(x, y):
    # x, y in 0..1; returns (r, g, b, a) in 0..1
    # rounded square, deep blue
    r = 0.18
    dx = max(abs(x - 0.5) - (0.5 - r), 0); dy = max(abs(y - 0.5) - (0.5 - r), 0)
    inside = math.hypot(dx, dy) <= r - 0.02
    if not inside:
        return (0, 0, 0, 0)
    # white keyhole: a circle and a tapering stem
    cx, cy = 0.5, 0.40
    if math.hypot(x - cx, y - cy) <= 0.15:
        return (1, 1, 1, 1)
    if 0.40 <= y <= 0.78:
        half = 0.06 + (y - 0.40) * 0.12
        if abs(x - 0.5) <= half:
            return (1, 1, 1, 1)
    t = y
    return (0.10, 0.30 + 0.15 * (1 - t), 0.70 + 0.15 * (1 - t), 1)


def coverage(size):
    """Rows top to bottom of (r, g, b, a) per pixel, 4x4 supersampled: colour premultiplied by
    the covered share, all in 0..1."""
    ss = 4
    n = ss * ss
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(ss):
                for sx in range(ss):
                    p = pixel((px + (sx + 0.5) / ss) / size, (py + (sy + 0.5) / ss) / size)
                    acc[0] += p[0] * p[3]; acc[1] += p[1] * p[3]; acc[2] += p[2] * p[3]; acc[3] += p[3]
            row.append((acc[0] / n, acc[1] / n, acc[2] / n, acc[3] / n))
        rows.append(row)
    return rows


def byte(v):
    return int(v * 255 + .5)


def image(size):
    """One ICO entry: the header, bottom-up straight (not premultiplied) BGRA, the AND mask."""
    rows = []
    for row in coverage(size):
        out = []
        for r, g, b, a in row:
            if a > 0:
                r, g, b = r / a, g / a, b / a
            else:
                r = g = b = 0
            out.append((byte(b), byte(g), byte(r), byte(a)))
        rows.append(out)
    # bottom-up BGRA, then the 1-bit AND mask (all zero: alpha decides)
    data = b''.join(bytes(c for px in row for c in px) for row in reversed(rows))
    mask_row = ((size + 31) // 32) * 4
    mask = b'\0' * (mask_row * size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(data) + len(mask), 0, 0, 0, 0)
    return header + data + mask


def icon_file():
    images = [image(s) for s in ICON_SIZES]
    out = struct.pack('<HHH', 0, 1, len(ICON_SIZES))
    offset = 6 + 16 * len(ICON_SIZES)
    for s, img in zip(ICON_SIZES, images):
        out += struct.pack('<BBBBHHII', s, s, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    return out + b''.join(images)


def menu_bitmap(size):
    """A BMP file for a menu entry: 32 bits, BI_RGB, BGRA with premultiplied colour, because the
    menu draws a 32-bit item bitmap with AlphaBlend and its per-pixel alpha, which takes colour
    premultiplied; rows bottom-up, as BMP files and bitmap resources are stored (the loaded DIB
    section keeps that order; GDI draws either)."""
    rows = [[(byte(b), byte(g), byte(r), byte(a)) for r, g, b, a in row] for row in coverage(size)]
    data = b''.join(bytes(c for px in row for c in px) for row in reversed(rows))
    info = struct.pack('<IiiHHIIiiII', 40, size, size, 1, 32, 0, len(data), 2835, 2835, 0, 0)
    head = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(data), 0, 0, 14 + len(info))
    return head + info + data


def outputs(shell):
    yield os.path.join(shell, 'VxShell.ico'), icon_file()
    for s in MENU_SIZES:
        yield os.path.join(shell, 'menu-icon', 'menu-%d.bmp' % s), menu_bitmap(s)


def main(argv):
    check = '--check' in argv
    args = [a for a in argv if a != '--check']
    if len(args) > 1 or any(a.startswith('-') for a in args):
        print('usage: make-icon.py [--check] [SHELL_FOLDER] | make-icon.py OUT.ico', file=sys.stderr)
        return 2
    if args and args[0].endswith('.ico') and not check:
        with open(args[0], 'wb') as f:
            f.write(icon_file())
        return 0
    shell = args[0] if args else os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'shell'))
    stale = 0
    for path, data in outputs(shell):
        if check:
            try:
                with open(path, 'rb') as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                print('make-icon.py: %s is not what the script makes; run python3 scripts/make-icon.py' % path,
                      file=sys.stderr)
                stale += 1
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'wb') as f:
                f.write(data)
    return 1 if stale else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
