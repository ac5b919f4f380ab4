#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The floor of a run that rewrites messages safely: every *.MSG file of DIR is read
and written anew the way velmor rewrites one, once each.

    rewrite_floor.py DIR [--flush each|syncfs|fdatasync]

each (the default): a temporary file beside it, synced to disk, renamed over the old
file, one after the other. syncfs, fdatasync: every temporary file written first, then
one flush makes them durable (syncfs of the file system, or fdatasync of each file
after all are written), then all are renamed in order and the directory is synced
once, as velmor's group commit does.
"""
import ctypes
import os
import sys


def names(d):
    return [n for n in os.listdir(d) if n.lower().endswith(".msg")]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def each(d):
    tmp = os.path.join(d, ".floor-tmp")
    for name in names(d):
        path = os.path.join(d, name)
        data = read(path)
        fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        try:
            os.write(fd, data)
            os.fsync(fd)
        finally:
            os.close(fd)
        os.rename(tmp, path)


def grouped(d, flush):
    staged = []
    for i, name in enumerate(names(d)):
        path = os.path.join(d, name)
        data = read(path)
        tmp = os.path.join(d, ".floor-tmp-%d" % i)
        fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        os.write(fd, data)
        staged.append((fd, tmp, path))
    if flush == "syncfs":
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.syncfs(staged[0][0] if staged else os.open(d, os.O_RDONLY)) != 0:
            raise OSError(ctypes.get_errno(), "syncfs")
    else:
        for fd, _, _ in staged:
            os.fdatasync(fd)
    for fd, tmp, path in staged:
        os.rename(tmp, path)
        os.close(fd)
    dfd = os.open(d, os.O_RDONLY | os.O_DIRECTORY)
    os.fsync(dfd)
    os.close(dfd)


def main():
    d = sys.argv[1]
    flush = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--flush" else "each"
    if flush == "each":
        each(d)
    else:
        grouped(d, flush)


if __name__ == "__main__":
    main()
