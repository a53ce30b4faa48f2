#!/usr/bin/env python3
"""Writes orders.dbf (dBase III, CP866) from orders.txt.

    make-orders.py [OUTPUT_DIRECTORY]      (default: this script's folder)
"""
import os
import struct
import sys

FIELDS = [("NUMBER", "N", 6, 0), ("CUSTOMER", "N", 5, 0), ("TOTAL", "N", 10, 2),
          ("ORDERED", "D", 8, 0), ("NOTE", "C", 30, 0)]
HERE = os.path.dirname(os.path.abspath(__file__))


def rows():
    with open(os.path.join(HERE, "orders.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                yield line.split("\t")


def record(values):
    out = b" "  # not deleted
    for (name, kind, length, _), value in zip(FIELDS, values):
        data = value.encode("cp866")
        if len(data) > length:
            sys.exit(f"make-orders.py: {name} value {value!r} is longer than {length} bytes")
        out += data.rjust(length) if kind == "N" else data.ljust(length)
    return out


def main():
    target = os.path.join(sys.argv[1] if len(sys.argv) > 1 else HERE, "orders.dbf")
    records = [record(values) for values in rows()]
    record_length = 1 + sum(f[2] for f in FIELDS)
    header = struct.pack("<B3BIHH17xB2x", 0x03, 126, 12, 1, len(records),
                         32 + 32 * len(FIELDS) + 1, record_length, 0x26)  # 0x26: CP866
    for name, kind, length, decimals in FIELDS:
        header += struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), length, decimals)
    with open(target + ".partial", "wb") as f:
        f.write(header + b"\r" + b"".join(records) + b"\x1a")
    os.replace(target + ".partial", target)


main()
