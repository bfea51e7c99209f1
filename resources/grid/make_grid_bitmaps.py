#!/usr/bin/env python3
"""Draws the table control's bitmaps as PNG files (run once; the PNGs are committed)."""
import struct
import zlib

def png(name, rows):
    h = len(rows)
    w = len(rows[0])
    raw = b''.join(b'\x00' + b''.join(struct.pack('BBBB', *px) for px in row) for row in rows)
    def chunk(kind, data):
        c = struct.pack('>I', len(data)) + kind + data
        return c + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(name + '.png', 'wb') as f:
        f.write(data)

def check(name, checked, disabled):
    size = 10
    border = (160, 160, 160, 255) if disabled else (51, 51, 51, 255)
    fill = (236, 236, 236, 255) if disabled else (255, 255, 255, 255)
    mark = (160, 160, 160, 255) if disabled else (0, 0, 0, 255)
    rows = [[fill] * size for _ in range(size)]
    for i in range(size):
        rows[0][i] = rows[size - 1][i] = rows[i][0] = rows[i][size - 1] = border
    if checked:
        # a tick from (2,5) down to (4,7) and up to (7,2), two pixels thick
        for x, y in [(2, 4), (3, 5), (4, 6), (5, 5), (6, 4), (7, 3), (7, 2)]:
            rows[y][x] = mark
            rows[y + 1][x] = mark
    png(name, rows)

def glyph(name, expand):
    size = 9
    clear = (0, 0, 0, 0)
    border = (128, 128, 128, 255)
    fill = (255, 255, 255, 255)
    sign = (0, 0, 0, 255)
    rows = [[fill] * size for _ in range(size)]
    for i in range(size):
        rows[0][i] = rows[size - 1][i] = rows[i][0] = rows[i][size - 1] = border
    for x in range(2, 7):
        rows[4][x] = sign
    if expand:
        for y in range(2, 7):
            rows[y][4] = sign
    png(name, rows)

check('GRID_CHECK_TRUE', True, False)
check('GRID_CHECK_FALSE', False, False)
check('GRID_CHECK_TRUE_DISABLED', True, True)
check('GRID_CHECK_FALSE_DISABLED', False, True)
glyph('GRID_EXPAND', True)
glyph('GRID_COLLAPSE', False)
