#!/usr/bin/env python3
"""Packs PNG images into one Windows .ico file (PNG-compressed entries).

    make_ico.py OUTPUT.ico INPUT.png...
"""
import struct
import sys


def png_size(data, path):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit(f"{path}: not a PNG file")
    return struct.unpack(">II", data[16:24])


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    images = []
    for path in sys.argv[2:]:
        with open(path, "rb") as f:
            data = f.read()
        width, height = png_size(data, path)
        if width > 256 or height > 256:
            sys.exit(f"{path}: an icon image is at most 256 pixels wide")
        images.append((width, height, data))
    # Header, one 16-byte entry per image, then the images.
    offset = 6 + 16 * len(images)
    out = [struct.pack("<HHH", 0, 1, len(images))]
    for width, height, data in images:
        out.append(struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset))
        offset += len(data)
    out.extend(data for _, _, data in images)
    with open(sys.argv[1], "wb") as f:
        f.write(b"".join(out))


if __name__ == "__main__":
    main()
