// The interactive index check.
#include "nodelist/check.h"

#include <cerrno>
#include <string>

#include "msgstore/kludge.h"
#include "msgstore/message.h"
#include "nodelist/lookup.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "run/run.h"
#include "textutil/text.h"

namespace {

std::string netNode(uint16_t zone, const MsgAddress& a) {
  return std::to_string(zone) + ":" + std::to_string(a.net) + "/" +
         std::to_string(a.node);
}

}  // namespace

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
    MsgAddress a = parseAddress(run, line);
    if (a.zone == 0) break;
    bool listed = line.find(':') != std::string::npos
                      ? LookupZoneNetNode(run, a.zone, a.net, a.node)
                      : LookupNetNode(run, a.net, a.node);
    if (listed)
      con.writeLine(netNode(run.index.FoundZone, a) + " found  ");
    else
      con.writeLine(netNode(a.zone, a) + "   ** not found **               ");
    con.endLine();
  }
  if (!changeDir(run.state.StartDir))
    throwIoFault("change to", run.state.StartDir, errno);
  throw RunStop{0};
}
