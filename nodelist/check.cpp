// The interactive index check.
#include "nodelist/check.h"

#include <cerrno>
#include <string>

#include "msgstore/message.h"
#include "nodelist/lookup.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "run/run.h"
#include "textutil/text.h"

namespace {

// Reads the part of `text` before `sep` as a number and removes it with `sep`; the
// default stays when there is no `sep` or the part is not a number.
uint16_t takePart(std::string& text, char sep, uint16_t fallback) {
  size_t at = text.find(sep);
  if (at == std::string::npos) return fallback;
  uint16_t value = 0;
  bool ok = readNumber(std::string_view(text).substr(0, at), &value);
  text.erase(0, at + 1);
  return ok ? value : fallback;
}

// An address as typed, completed from the own address: "5" is own zone and net,
// node 5; "2/7" own zone, net 2, node 7.
MsgAddress parseTyped(const MsgAddress& own, std::string text) {
  if (text.find('.') == std::string::npos) text += ".0";
  MsgAddress a;
  a.zone = takePart(text, ':', own.zone);
  a.net = takePart(text, '/', own.net);
  a.node = takePart(text, '.', own.node);
  uint16_t point = 0;
  a.point = readNumber(text, &point) ? point : 0;
  return a;
}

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
    MsgAddress a = parseTyped(run.msg.ownAddress, line);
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
