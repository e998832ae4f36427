#!/usr/bin/env python3
"""Draws the application icons into icons/ (run by hand when the design changes; the outputs
are committed). The mark: a near-black square with three stacked bars of decreasing length,
each led by a small marker (teal, teal, amber) -- a build list at a glance.

Writes 32x32.png, 128x128.png, 128x128@2x.png, icon.icns, icon.ico and 32x32.rgba (the raw
RGBA bytes of the default window icon, 4096 bytes, compiled into the program).
"""
import struct
import sys
import zlib
from pathlib import Path

BACKGROUND = (13, 15, 19)
BAR = (207, 214, 223)
TEAL = (47, 212, 196)
AMBER = (240, 180, 41)

# On a 32-unit grid: (top, height) of each bar, its marker colour and its right end.
BARS = [(8, 4, TEAL, 26), (14, 4, TEAL, 22), (20, 4, AMBER, 18)]
MARKER_LEFT, MARKER_RIGHT, BAR_LEFT = 6, 10, 11


def draw(size):
    """Rows of RGBA tuples, fully opaque, for a size that is a multiple of 32."""
    scale = size // 32
    assert scale * 32 == size
    pixels = [[BACKGROUND] * size for _ in range(size)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(y0 * scale, y1 * scale):
            for x in range(x0 * scale, x1 * scale):
                pixels[y][x] = colour

    for top, height, marker, right in BARS:
        fill(MARKER_LEFT, top, MARKER_RIGHT, top + height, marker)
        fill(BAR_LEFT, top, right, top + height, BAR)
    return [[(r, g, b, 255) for (r, g, b) in row] for row in pixels]


def rgba_bytes(rows):
    return bytes(c for row in rows for px in row for c in px)


def png(rows):
    size = len(rows)
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    """ICO with PNG-compressed entries, as every current Windows reads them."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return out + entries + blobs


def icns(images):
    kinds = {32: b"icp5", 128: b"ic07", 256: b"ic08"}
    body = b"".join(kinds[size] + struct.pack(">I", 8 + len(data)) + data
                    for size, data in images)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "icons"
    out.mkdir(parents=True, exist_ok=True)
    pngs = {size: png(draw(size)) for size in (32, 128, 256)}
    (out / "32x32.png").write_bytes(pngs[32])
    (out / "128x128.png").write_bytes(pngs[128])
    (out / "128x128@2x.png").write_bytes(pngs[256])
    (out / "icon.ico").write_bytes(ico([(32, pngs[32]), (256, pngs[256])]))
    (out / "icon.icns").write_bytes(icns([(32, pngs[32]), (128, pngs[128]), (256, pngs[256])]))
    (out / "32x32.rgba").write_bytes(rgba_bytes(draw(32)))


if __name__ == "__main__":
    main()
