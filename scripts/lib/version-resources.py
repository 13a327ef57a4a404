#!/usr/bin/env python3
"""Checks that Windows programs carry what Explorer shows of them.

    version-resources.py VERSION PRODUCT ICON.png [--no-icon FILE...] FILE...

Each FILE's version resource must name PRODUCT as ProductName and VERSION as
ProductVersion and FileVersion; each FILE not after --no-icon must hold the
bytes of ICON.png (the largest image of its icon).
"""
import sys


def value_of(data, key):
    """The text a version resource holds for KEY: UTF-16 after the key and its padding."""
    at = data.find((key + "\0").encode("utf-16-le"))
    if at < 0:
        return None
    at += 2 * (len(key) + 1)
    while data[at:at + 2] == b"\0\0":
        at += 2
    end = at
    while end + 1 < len(data) and data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le", "replace")


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    version, product, icon_path = sys.argv[1:4]
    icon = open(icon_path, "rb").read()
    want_icon = True
    ok = True
    for path in sys.argv[4:]:
        if path == "--no-icon":
            want_icon = False
            continue
        data = open(path, "rb").read()
        facts = {key: value_of(data, key) for key in ("ProductName", "ProductVersion", "FileVersion")}
        if facts != {"ProductName": product, "ProductVersion": version, "FileVersion": version}:
            print(f"{path}: {facts}", file=sys.stderr)
            ok = False
        if want_icon and icon not in data:
            print(f"{path}: the icon is missing", file=sys.stderr)
            ok = False
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
