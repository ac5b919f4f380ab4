#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes a generated distribution nodelist of about LINES lines:

    gen_nodelist.py LINES OUT-FILE

Four zones of regions, hosts and nodes, with the line widths, comment blocks, Pvt,
Hold, Down and Hub lines of a real list (about 60 bytes a line), CR LF line ends, one
^Z at the end, and the CRC of the text on the first line. Zone 2 always holds the nets
250 to 259 with nodes 1 to 30, which gen_area.py addresses as listed systems; net 9999
and node 999 never exist.
"""

import binascii
import random
import sys


def node_line(rng, keyword, number, town):
    flags = rng.choice(["CM,XA,IBN", "XA,V34,IBN,INA:bbs.example", "CM,IBN,ITN",
                        "MO,IBN:24555", "XW,V32B,ZYX"])
    phone = rng.choice(["-Unpublished-", "49-30-%07d" % rng.randrange(10**7)])
    return "%s,%d,%s_BBS_%d,%s,Sysop_%s_%d,%s,%d,%s" % (
        keyword, number, town, number, town, rng.choice(["Ann", "Bob", "Eve", "Ulf"]),
        number, phone, rng.choice([9600, 33600, 300]), flags)


def generate(lines):
    rng = random.Random(lines)
    out = [";A Benchnet Nodelist for Friday, May 2, 2014 -- Day number 122 : "]
    out += [";S Generated for measuring: every system, place and name is made up."] * 8
    nodes_per_net = 30
    nets_per_zone = max(12, (lines - len(out)) // (4 * (nodes_per_net + 1)))
    for zone in (1, 2, 3, 4):
        out.append("Zone,%d,Zone_%d_Coordinator,Somewhere,Zoe_Zed,-Unpublished-,300,"
                   "CM,IBN" % (zone, zone))
        out.append(";S Zone %d" % zone)
        first = 250 if zone == 2 else 100
        for i in range(nets_per_zone):
            net = first + i
            if i % 10 == 0:
                out.append("Region,%d,Region_%d,Somewhere,Rhea_Ray,-Unpublished-,300,"
                           "IBN" % (zone * 10 + i // 10, zone * 10 + i // 10))
            out.append("Host,%d,Net_%d_Host,Town_%d,Hank_Host,-Unpublished-,300,CM,"
                       "IBN" % (net, net, net))
            town = "Town_%d" % net
            for node in range(1, nodes_per_net + 1):
                keyword = ""
                if node == 1:
                    keyword = "Hub"
                elif node % 11 == 0:
                    keyword = "Pvt"
                elif node % 17 == 0:
                    keyword = "Hold"
                elif node % 23 == 0:
                    keyword = "Down"
                out.append(node_line(rng, keyword, node, town))
    out = out[:max(lines, 1)] if len(out) > lines else out
    # The first line ends with the CRC of the text after it, as a published list's does.
    text = "".join(line + "\r\n" for line in out[1:])
    crc = binascii.crc_hqx(text.encode("ascii"), 0)
    return "%s%05d\r\n%s\x1a" % (out[0], crc, text)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gen_nodelist.py LINES OUT-FILE")
    with open(sys.argv[2], "wb") as f:
        f.write(generate(int(sys.argv[1])).encode("ascii"))


if __name__ == "__main__":
    main()
