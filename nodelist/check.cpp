// SPDX-License-Identifier: GPL-2.0-or-later
// The interactive index check.
#include "nodelist/check.h"

#include <cerrno>
#include <string>

#include "context/address.h"
#include "context/run.h"
#include "nodelist/lookup.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "textutil/text.h"

void CheckIndexInteractive(Run& run) {
  Console& con = run.os.console;
  con.writeLine("Enter 0: to exit !");
  for (;;) {
    con.write("Address : ");
    std::string line;
    if (!con.readLine(&line)) {
      con.endLine();  // end of input leaves as "0:" does
      break;
    }
    line = cut255(line);
    MsgAddress a = parseAddress(run.msg.ownAddress, line);
    if (a.zone == 0) break;
    bool listed = line.find(':') != std::string::npos
                      ? LookupZoneNetNode(run, a.zone, a.net, a.node)
                      : LookupNetNode(run, a.net, a.node);
    if (listed)
      con.writeLine(zoneNetNodeText(run.index.FoundZone, a.net, a.node) + " found  ");
    else
      con.writeLine(zoneNetNodeText(a.zone, a.net, a.node) +
                    "   ** not found **               ");
    con.endLine();
  }
  if (!changeDir(run.state.StartDir))
    throwIoFault("change to", run.state.StartDir, errno);
  throw RunStop{kExitNormal};
}
