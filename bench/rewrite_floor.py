#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The floor of a run that rewrites messages safely: every *.MSG file of DIR is read
and written anew the way velmor rewrites one (a temporary file beside it, synced to
disk, renamed over the old file), once each.

    rewrite_floor.py DIR
"""
import os
import sys


def main():
    d = sys.argv[1]
    tmp = os.path.join(d, ".floor-tmp")
    for name in os.listdir(d):
        if not name.lower().endswith(".msg"):
            continue
        path = os.path.join(d, name)
        with open(path, "rb") as f:
            data = f.read()
        fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        try:
            os.write(fd, data)
            os.fsync(fd)
        finally:
            os.close(fd)
        os.rename(tmp, path)


if __name__ == "__main__":
    main()
