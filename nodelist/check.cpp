// SPDX-License-Identifier: GPL-2.0-or-later
// The interactive index check.
#include "nodelist/check.h"

#include <cerrno>
#include <string>

#include "context/address.h"
#include "context/stop.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "textutil/text.h"

void CheckIndexInteractive(Console& con, NodelistIndex& index, const LookupSettings& with,
                           const MsgAddress& own, const std::string& startDir) {
  con.writeLine("Enter 0: to exit !");
  for (;;) {
    con.write("Address : ");
    std::string line;
    if (!con.readLine(&line)) {
      con.endLine();  // end of input leaves as "0:" does
      break;
    }
    line = cut255(line);
    MsgAddress a = parseAddress(own, line);
    if (a.zone == 0) break;
    bool listed = line.find(':') != std::string::npos
                      ? index.LookupZoneNetNode(with, a.zone, a.net, a.node)
                      : index.LookupNetNode(with, a.net, a.node);
    if (listed)
      con.writeLine(zoneNetNodeText(index.FoundZone(), a.net, a.node) + " found  ");
    else
      con.writeLine(zoneNetNodeText(a.zone, a.net, a.node) +
                    "   ** not found **               ");
    con.endLine();
  }
  if (!changeDir(startDir)) throwIoFault("change to", startDir, errno);
  throw RunStop{kExitNormal};
}
