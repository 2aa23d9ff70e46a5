# Writes the product icon (16 to 48 px, 32-bit with alpha) as an ICO file: a white keyhole on
# a blue rounded square. Regenerates shell/VxShell.ico: python3 scripts/make-icon.py shell/VxShell.ico
import struct, sys, math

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

def image(size):
    ss = 4
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(ss):
                for sx in range(ss):
                    p = pixel((px + (sx + 0.5) / ss) / size, (py + (sy + 0.5) / ss) / size)
                    acc[0] += p[0] * p[3]; acc[1] += p[1] * p[3]; acc[2] += p[2] * p[3]; acc[3] += p[3]
            n = ss * ss
            a = acc[3] / n
            if a > 0:
                r, g, b = acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3]
            else:
                r = g = b = 0
            row.append((int(b * 255 + .5), int(g * 255 + .5), int(r * 255 + .5), int(a * 255 + .5)))
        rows.append(row)
    # bottom-up BGRA, then the 1-bit AND mask (all zero: alpha decides)
    data = b''.join(bytes(c for px in row for c in px) for row in reversed(rows))
    mask_row = ((size + 31) // 32) * 4
    mask = b'\0' * (mask_row * size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(data) + len(mask), 0, 0, 0, 0)
    return header + data + mask

sizes = [16, 20, 24, 32, 48]
images = [image(s) for s in sizes]
out = struct.pack('<HHH', 0, 1, len(sizes))
offset = 6 + 16 * len(sizes)
for s, img in zip(sizes, images):
    out += struct.pack('<BBBBHHII', s, s, 0, 0, 1, 32, len(img), offset)
    offset += len(img)
out += b''.join(images)
open(sys.argv[1], 'wb').write(out)
