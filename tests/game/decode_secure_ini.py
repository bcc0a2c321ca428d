#!/usr/bin/env python3
"""Prints the entries of a secure store file, decoded apart from the runner: the 80-byte header
skipped (never compared), the rest base64, then JSON. One line per entry, sorted by key:
key TAB kind (n number, s text) TAB value (numbers as repr of a float)."""
import base64
import json
import sys

data = open(sys.argv[1], "rb").read()[80:]
text = base64.b64decode(data).rstrip(b"\0").decode("utf-8")
for key, value in sorted(json.loads(text).items()):
    if isinstance(value, str):
        print(f"{key}\ts\t{value}")
    else:
        print(f"{key}\tn\t{float(value)!r}")
