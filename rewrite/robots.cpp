// SPDX-License-Identifier: GPL-2.0-or-later
// Robot mail from the system's points.
#include "rewrite/robots.h"

#include "context/log.h"
#include "context/run.h"
#include "msgstore/header.h"
#include "msgstore/kludge.h"
#include "msgstore/message_file.h"
#include "textutil/text.h"

void RemapToAreaFix(Run& run) {
  MessageInWork& m = run.msg;
  const MsgHeader before = m.current.header;
  if (!loadMessage(run)) return;
  clearTransitBit(run);
  beginRewrite(run);
  writeHeaderBytes(run);
  bool hasPoint = false;
  uint16_t point = 0;
  std::string value = kludgeValue(run, kKeyFmpt);
  if (!value.empty()) {
    hasPoint = readNumber(value, &point);
    deleteKludge(run, kKeyFmpt);
    deleteKludge(run, kKeyMsgid);
  }
  writeMessageText(run);
  finishMessage(run);
  if (!hasPoint) return;
  m.current.header.origNet = run.config.mainPointNet;
  m.current.header.origNode = point;
  logLine(run.log, '-',
          "remapped to Areafix from " + std::to_string(before.origNet) + "/" +
              std::to_string(before.origNode) + "." + std::to_string(point));
  run.os.console.write("Remapped to AreaFix");
  writeHeaderRecord(run);
}
