#!/usr/bin/env python3
"""Reads and writes top-ten table files, independently of the runner's own code.

  hiscore_table.py read FILE
      checks the magic, the total length and the padding bytes, then prints one line per
      place, "NAME\tVALUE" (an empty NAME for an entry without a name); exits 1 on a fault
  hiscore_table.py write FILE NAME=VALUE ...
      ten places (missing ones are written without a name and value 0)
"""
import struct
import sys


def read(path):
    data = open(path, "rb").read()
    if data[:4] != b"HISC":
        sys.exit("bad magic")
    (total,) = struct.unpack_from("<I", data, 4)
    if total != len(data):
        sys.exit("total length %d, file %d bytes" % (total, len(data)))
    at = 8
    for _ in range(10):
        (n,) = struct.unpack_from("<I", data, at)
        at += 4
        name = data[at:at + n].decode("utf-8")
        at += n
        pad = (4 - n % 4) % 4
        if data[at:at + pad] != b"\xf0" * pad:
            sys.exit("padding after %r is %r" % (name, data[at:at + pad]))
        at += pad
        (value,) = struct.unpack_from("<i", data, at)
        at += 4
        print("%s\t%d" % (name, value))
    if at != len(data):
        sys.exit("%d bytes after the entries" % (len(data) - at))


def write(path, entries):
    body = b""
    for i in range(10):
        name, value = (entries[i].rsplit("=", 1) if i < len(entries) else ("", "0"))
        raw = name.encode("utf-8")
        body += struct.pack("<I", len(raw)) + raw + b"\xf0" * ((4 - len(raw) % 4) % 4)
        body += struct.pack("<i", int(value))
    open(path, "wb").write(b"HISC" + struct.pack("<I", 8 + len(body)) + body)


if __name__ == "__main__":
    if sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        write(sys.argv[2], sys.argv[3:])
