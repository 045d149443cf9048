#!/usr/bin/env python3
"""Compares two renderings of one report, page by page: their pixels and their words.

usage: page_diff.py pixels LINUX.ppm WINDOWS.ppm DIFF.png
       page_diff.py words LINUX.xml WINDOWS.xml

`pixels` compares two binary PPM images (pdftoppm's output) and, when any pixel differs,
writes DIFF.png: the Linux page faded to grey with every differing pixel in red, and exits 1
with the count and the box of the differences. `words` compares two `pdftotext -bbox`
outputs: the pages' sizes and each word with its box, in order; it prints the first words
that differ and exits 1. Exit 2 is a file that cannot be read. Only the standard library.
"""
import re
import struct
import sys
import zlib


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    # P6 <width> <height> <maxval> then one byte of white space and the samples.
    fields = []
    at = 0
    while len(fields) < 4:
        while at < len(data) and data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("%s: not an 8-bit binary PPM" % path)
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:at + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError("%s: cut short" % path)
    return width, height, pixels


def write_png(path, width, height, rgb):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    stride = width * 3
    raw = b"".join(b"\x00" + bytes(rgb[y * stride:(y + 1) * stride]) for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def compare_pixels(linux, windows, diff_path):
    lw, lh, lp = read_ppm(linux)
    ww, wh, wp = read_ppm(windows)
    if (lw, lh) != (ww, wh):
        print("the pages differ in size: %dx%d on Linux, %dx%d on Windows" % (lw, lh, ww, wh))
        return 1
    if lp == wp:
        return 0
    out = bytearray(len(lp))
    count = 0
    x0, y0, x1, y1 = lw, lh, -1, -1
    for i in range(0, len(lp), 3):
        if lp[i:i + 3] != wp[i:i + 3]:
            out[i:i + 3] = b"\xff\x00\x00"
            count += 1
            x, y = (i // 3) % lw, (i // 3) // lw
            x0, y0, x1, y1 = min(x0, x), min(y0, y), max(x1, x), max(y1, y)
        else:
            grey = 191 + (lp[i] + lp[i + 1] + lp[i + 2]) // 12  # the page, faded
            out[i:i + 3] = bytes((grey, grey, grey))
    write_png(diff_path, lw, lh, out)
    print("%d pixels differ, within x %d-%d, y %d-%d; the difference: %s" % (count, x0, x1, y0, y1, diff_path))
    return 1


WORD = re.compile(r"<(page|word)\b([^>]*)>([^<]*)")


def words_of(path):
    """The pages' sizes and the words with their boxes, as lines."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    return ["%s%s %s" % (kind, attrs, body) for kind, attrs, body in WORD.findall(text)]


def compare_words(linux, windows):
    a, b = words_of(linux), words_of(windows)
    if a == b:
        return 0
    shown = 0
    for i in range(max(len(a), len(b))):
        left = a[i] if i < len(a) else "(nothing)"
        right = b[i] if i < len(b) else "(nothing)"
        if left != right:
            print("  Linux:   %s\n  Windows: %s" % (left, right))
            shown += 1
            if shown == 5:
                break
    print("the words differ (%d on Linux, %d on Windows)" % (len(a), len(b)))
    return 1


def main(argv):
    try:
        if len(argv) == 5 and argv[1] == "pixels":
            return compare_pixels(argv[2], argv[3], argv[4])
        if len(argv) == 4 and argv[1] == "words":
            return compare_words(argv[2], argv[3])
    except (OSError, ValueError) as error:
        print(error)
        return 2
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
