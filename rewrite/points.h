// SPDX-License-Identifier: GPL-2.0-or-later
// Mail to and from the system's points. A 4D point takes its mail at the boss address
// with a TOPT line, a 3D point at its pointnet address; mail that the points write
// leaves as mail of the boss with an FMPT line. Each conversion rewrites the current
// message, sets its processing marks, adds a Via line and logs what it did.
#pragma once

struct MessageWork;

// Mail to the boss (or the point-check net) for a point: readdressed by its TOPT line,
// or by the to-name when remapping by name is on. A 4D point keeps the boss address
// with one TOPT line first (the boss of an AKA with an INTL line when the point's net
// is that AKA's); a 3D point gets mainPointNet (or its entry's pointnet)/point. Mail
// for the VAVUraza number stays at the boss, private only, without a mark (the
// tracking step marks it later in the run). Without a point the file is left as it
// is. The file keeps its time; own address, domain, own zone and mainPointNet are
// the same afterwards.
void RemapToPoint(MessageWork& work);

// Mail to mainPointNet/n where the first entry for point n is a 4D point: to the boss
// with a TOPT line and a Via line, marked Handled and ToPointDone. The file time is not
// kept.
void ConvertPointnetTo4D(MessageWork& work);
// The same for a system that is itself a point: mainPointNet/n becomes the boss with
// TOPT n, whatever the point table says.
void ConvertPointSystemTo4D(MessageWork& work);

// Mail from a point in pointnet form (origin node = point number): from the boss (or
// the AKA of the point's net) with an FMPT line first, a new MSGID when the old one
// names the pointnet, a Via line; marked FromPointDone and Handled. An FMPT line that
// was there stays after the new one. The file keeps its time.
void RemapFromPoint(MessageWork& work);
// Mail whose from-name holds the name of a remapped point: as RemapFromPoint, but the
// point comes from the name and replaces an FMPT line that was there. A message of no
// such name is left untouched and unmarked.
void RemapFromPointByName(MessageWork& work);
