// SPDX-License-Identifier: GPL-2.0-or-later
// Robot mail from the system's points.
#include "rewrite/robots.h"

#include "context/colour.h"
#include "context/config.h"
#include "context/log.h"
#include "context/run_state.h"
#include "context/run_texts.h"
#include "msgstore/header.h"
#include "msgstore/kludge.h"
#include "msgstore/message_file.h"
#include "msgstore/message_work.h"
#include "msgstore/netmail_area.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "textutil/text.h"

void RemapToAreaFix(MessageWork& work) {
  MessageInWork& m = work.msg;
  // A copy, because the origin is overwritten below and the log line still has to name the old
  // one.
  const MsgHeader before = m.current.header;
  if (!loadMessage(work)) return;
  clearTransitBit(work);
  beginRewrite(work);
  writeHeaderBytes(work);
  bool hasPoint = false;
  uint16_t point = 0;
  std::string value = kludgeValue(work, kKeyFmpt);
  if (!value.empty()) {
    // FMPT "7" leads to the origin mainPointNet/7. A value such as "x7" gives no number: both
    // lines still go, but the origin stays.
    hasPoint = readNumber(value, &point);
    deleteKludge(work, kKeyFmpt);
    deleteKludge(work, kKeyMsgid);
  }
  writeMessageText(work);
  finishMessage(work);
  if (!hasPoint) return;
  m.current.header.origNet = work.config.mainPointNet;
  m.current.header.origNode = point;
  logLine(work.log, '-',
          "remapped to Areafix from " + std::to_string(before.origNet) + "/" +
              std::to_string(before.origNode) + "." + std::to_string(point));
  work.console.write("Remapped to AreaFix");
  // The rewrite above wrote the header before the origin changed, so the new origin reaches the
  // file only with this call.
  writeHeaderRecord(work);
}
