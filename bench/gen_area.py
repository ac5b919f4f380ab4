#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes a full netmail area for measuring:

    gen_area.py DIR [COUNT] [--gaps N]

DIR/velmor.cfg is the configuration (its paths on the DOS drive D:, which
VELMOR_DRIVE_D=DIR makes DIR) of node 2:250/1 (sysop "Sam Sysop", points 1 and 2
in point net 30250) with the nodelist BENCHNET.??? of gen_nodelist.py; DIR/netmail gets
COUNT (default 2000) stored messages 1.msg ... in FTS-0001 form, of every kind a run
treats: transit, local, to and from the points, to unlisted nodes (bounced), from
unlisted nodes (warned), echomail, received and sent mail of the sysop, AreaFix mail
and mail with both ends unlisted. Texts run from 200 bytes to 30 kB, most of them
short, as in a real area. With --gaps N, N numbers below COUNT chosen at random are
left out (COUNT - N messages, the highest numbered COUNT), which is what RENUM is
measured on: an area never holds a number above 2000.
DIR/recmail and DIR/badmail are created empty. Lower-case names, as the tossers of
Linux write them.
"""

import os
import random
import struct
import sys

OWN_NET, OWN_NODE, POINT_NET = 250, 1, 30250
SYSOP = "Sam Sysop"

CONFIG = """SysopName           "Sam Sysop"
Alias               "Sam S."
Address             2:250/1.0
Domain              benchnet
PointNet            30250
NetmailDir          D:\\NETMAIL
NodelistDir         D:\\NODELIST
RecMailDir          D:\\RECMAIL
BadMailDir          D:\\BADMAIL
LogFile             D:\\VELMOR.LOG
TransitClearCrash       yes
TransitClearFileAttach  yes
TransitSetPrivate       yes
ClearInTransit          yes
ClearOrphan             yes
DeleteFileRequests      yes
EchomailCheck       yes
CopyBadMail         yes
TimeZone            99
HandleReceivedMail  yes
KeepReceivedMail    yes
KeepSentMail        yes
PointRemapping      yes
Point               "Paul Point" 30250 1 no yes
Point               "Petra Punkt" 30250 2 yes yes
Nodelist            BENCHNET.??? 0
CompilePrivateNodes yes
CompileHeldNodes    yes
AreaFixExitCode     5
RaidExitCode        6
LanguageMarker      1
SecondLanguageMarker 1
"""

PRIVATE, CRASH, RECD, SENT, FILE, TRANSIT, ORPHAN, KILL, LOCAL = (
    0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100)

WORDS = ("the of and to in is that it for on with as was at by this be from or have "
         "node net mail point echo message sysop bbs modem nodelist zone host hub "
         "tosser mailer session packet crash hold route").split()


def field(text, size):
    b = text.encode("cp437")[:size - 1]
    return b + b"\0" * (size - len(b))


def body(rng, size):
    """Text lines ended by CR, about `size` bytes."""
    out, n = [], 0
    while n < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(6, 13)))
        out.append(line)
        n += len(line) + 1
    return "\r".join(out) + "\r"


def text_size(rng):
    # Most netmail is short; a few replies quote a lot, a few carry a long listing.
    r = rng.random()
    if r < 0.70:
        return rng.randint(200, 2000)
    if r < 0.95:
        return rng.randint(2000, 8000)
    return rng.randint(8000, 30000)


def listed(rng):
    return rng.randint(251, 259), rng.randint(2, 30)


def message(rng, kind, number):
    """(from, to, subject, orig, dest, attr, kludges, first_line) for one kind."""
    o, d = listed(rng), listed(rng)
    own = (OWN_NET, OWN_NODE)
    frm, to, subj, attr, kl, first = "Ulla User", "Vera Viewer", "Hello", PRIVATE, [], ""
    if kind == "transit":
        attr = PRIVATE | CRASH | TRANSIT
    elif kind == "local":
        o, frm, attr = own, SYSOP, PRIVATE | LOCAL
    elif kind == "to_point":
        d, to = own, rng.choice(["Paul Point", "Petra Punkt"])
        kl.append("TOPT %d" % (1 if to == "Paul Point" else 2))
    elif kind == "from_point":
        o, frm, attr = own, "Paul Point", PRIVATE | LOCAL
        kl.append("FMPT 1")
    elif kind == "bounced":
        d = (rng.randint(251, 259), 999)
        attr = PRIVATE | TRANSIT
    elif kind == "warned":
        o, d, to = (9999, rng.randint(1, 50)), own, SYSOP
    elif kind == "echomail":
        d, to, first = own, "All", "AREA:BENCH.CHAT\r"
    elif kind == "received":
        d, to, attr = own, SYSOP, PRIVATE | RECD
    elif kind == "sent":
        o, frm, attr = own, SYSOP, PRIVATE | LOCAL | SENT
    elif kind == "areafix":
        d, to, subj = own, "AreaFix", "secret"
        first = "+BENCH.CHAT\r-BENCH.OLD\r"
    elif kind == "unlisted":
        o, d = (9999, rng.randint(1, 50)), (9998, rng.randint(1, 50))
    kl = ["INTL 2:%d/%d 2:%d/%d" % (d[0], d[1], o[0], o[1])] + kl
    kl.append("MSGID: 2:%d/%d %08x" % (o[0], o[1], number))
    return frm, to, subj + " " + str(number), o, d, attr, kl, first


# The mix of a busy node's area after a few sessions.
KINDS = [("transit", 40), ("local", 8), ("to_point", 8), ("from_point", 6),
         ("bounced", 6), ("warned", 6), ("echomail", 4), ("received", 10), ("sent", 6),
         ("areafix", 2), ("unlisted", 4)]


def encode(rng, kind, number):
    frm, to, subj, o, d, attr, kl, first = message(rng, kind, number)
    header = (field(frm, 36) + field(to, 36) + field(subj, 72) +
              field("02 May 14  12:%02d:%02d" % (number // 60 % 60, number % 60), 20) +
              struct.pack("<HHHHHH8sHHH", 0, d[1], o[1], 0, o[0], d[0], b"\0" * 8, 0,
                          attr, 0))
    text = first + "".join("\x01%s\r" % k for k in kl) + body(rng, text_size(rng))
    return header + text.encode("cp437") + b"\0"


def main():
    args = sys.argv[1:]
    gaps = 0
    if "--gaps" in args:
        i = args.index("--gaps")
        gaps = int(args[i + 1])
        del args[i:i + 2]
    if not 1 <= len(args) <= 2:
        sys.exit("usage: gen_area.py DIR [COUNT] [--gaps N]")
    root = os.path.abspath(args[0])
    count = int(args[1]) if len(args) > 1 else 2000
    rng = random.Random(count * 7919 + gaps)
    for sub in ("netmail", "nodelist", "recmail", "badmail"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    with open(os.path.join(root, "velmor.cfg"), "w") as f:
        f.write(CONFIG)
    left_out = set(rng.sample(range(1, count), gaps))
    numbers = [n for n in range(1, count + 1) if n not in left_out]
    names, weights = zip(*KINDS)
    for n in numbers:
        kind = rng.choices(names, weights)[0]
        with open(os.path.join(root, "netmail", "%d.msg" % n), "wb") as f:
            f.write(encode(rng, kind, n))


if __name__ == "__main__":
    main()
