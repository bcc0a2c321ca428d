#!/usr/bin/env python3
"""Writes and reads input recording files, independently of the runner's own code.

  input_frames.py write FILE STEPS STEP:KEY[,KEY...] ...
      one frame per step; in each listed step the keys are pressed and held down (the key's
      down flag stays set until a later step lists it with a minus sign: STEP:-KEY)
  input_frames.py read FILE
      one line per frame: "STEP pressed K K ... down K K ..."
"""
import struct
import sys

FRAME = struct.Struct(
    "<H"        # last char
    "1025H"     # keyboard string
    "ii"        # last key, current key
    "256s256s256s"  # keys down, released, pressed
    "10i10i"    # mouse last button, mouse button
    "30s30s30s"  # mouse down, released, pressed
    "10s10s"    # wheel up, wheel down
    "ii"        # cursor x, y
    "ii"        # mouse x, y
)
assert FRAME.size == 3034, FRAME.size


def write(path, steps, plan):
    down = bytearray(256)
    last = 0
    with open(path, "wb") as out:
        for step in range(steps):
            pressed = bytearray(256)
            released = bytearray(256)
            for key in plan.get(step, []):
                if key < 0:
                    down[-key] = 0
                    released[-key] = 1
                else:
                    down[key] = 1
                    pressed[key] = 1
                    last = key
            text = [0] * 1025
            out.write(FRAME.pack(0, *text, last, last, bytes(down), bytes(released), bytes(pressed),
                                 *([0] * 20), bytes(30), bytes(30), bytes(30), bytes(10), bytes(10),
                                 0, 0, 0, 0))


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) % FRAME.size:
        print("partial frame", len(data))
    for step in range(len(data) // FRAME.size):
        fields = FRAME.unpack_from(data, step * FRAME.size)
        down, pressed = fields[1028], fields[1030]
        keys = lambda flags: "".join(f" {k}" for k in range(256) if flags[k])
        print(f"{step} pressed{keys(pressed)} down{keys(down)}")


def main():
    if sys.argv[1] == "write":
        plan = {}
        for item in sys.argv[4:]:
            step, keys = item.split(":")
            plan[int(step)] = [int(k) for k in keys.split(",")]
        write(sys.argv[2], int(sys.argv[3]), plan)
    else:
        read(sys.argv[2])


if __name__ == "__main__":
    main()
