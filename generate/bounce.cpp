// SPDX-License-Identifier: GPL-2.0-or-later
// Bounces of the current message: returned to its sender or warned about.
#include "generate/bounce.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "context/colour.h"
#include "context/config.h"
#include "context/log.h"
#include "context/run_state.h"
#include "context/run_texts.h"
#include "generate/templates.h"
#include "msgstore/header.h"
#include "msgstore/kludge.h"
#include "msgstore/message_file.h"
#include "msgstore/message_work.h"
#include "msgstore/netmail_area.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "textutil/text.h"

namespace {

constexpr int kAreaLineSearch = 10;  // the A of "AREA:" lies among these text bytes

// With the multi-net switch on and a message from outside the main net, the message
// is answered from the last active AKA in `net`: the own address texts become that
// entry's, and the entry is returned. Null when the rule does not apply or no entry
// matches; the texts are then unchanged.
const AkaEntry* AnswerFromAka(MessageWork& work, uint16_t net, bool showSwap,
                              OwnIdentity& own) {
  const SystemConfig& c = work.config;
  if (!c.multiNet || work.msg.current.header.origNet == c.ownNet) return nullptr;
  const AkaEntry* answer = nullptr;
  int count = c.akaCount;
  for (int i = 0; i < count; ++i) {
    const AkaEntry& aka = c.akas[i];
    if (!aka.active || aka.net != net) continue;
    answer = &aka;
    own = akaIdentity(aka);
    if (showSwap) debugLine(work, "swapping to " + own.addressText.str());
  }
  return answer;
}

// A returned message comes from the answering AKA, else from the main node; never
// from the sender's own address.
void setReturnOrigin(MessageWork& work, const AkaEntry* aka) {
  MsgHeader& h = work.msg.current.header;
  h.origNet = aka ? aka->net : work.config.ownNet;
  h.origNode = aka ? aka->node : work.config.ownNode;
}

// The header of a returned message: from Velmor, to the sender, dated now.
void addressToSender(MessageWork& work, std::string_view subject) {
  MessageInWork& m = work.msg;
  MsgHeader& h = m.current.header;
  setFromName(h, std::string("Velmor ") + kVersion + work.state.VersionSuffix.str());
  std::memcpy(h.toUserName, m.savedHeader.fromUserName, kNameSize);
  setDateField(h, work.texts.ftsDateText.view());
  setSubject(h, subject);
  h.destNet = m.savedHeader.origNet;
  h.destNode = m.savedHeader.origNode;
}

void writeLines(MessageWork& work, std::initializer_list<std::string> lines) {
  for (const std::string& line : lines) writeTextLine(work, line);
}

void writeNumberKludge(MessageWork& work, std::string_view head, uint16_t number) {
  writeTextLine(work, std::string(head) + std::to_string(number));
}

void writeBadDestinationText(MessageWork& work, const OwnIdentity& own) {
  if (work.config.germanTexts) {
    writeLines(work,
               {"Die Zieladresse der folgenden Nachricht wurde NICHT in der Nodelist",
                "von " + own.addressText.str() +
                    " gefunden. Die Nachricht wurde aus diesem Grunde wieder ",
                "an den Absender zurueckgeschickt."});
  } else {
    writeLines(work,
               {"The destination address on the following message was *not* listed in "
                "the",
                "NodeList at " + own.addressText.str() +
                    ". The message is, therefore, being returned as",
                "undeliverable.  Sorry for any inconvenience."});
  }
}

void writeWrongOriginText(MessageWork& work, const OwnIdentity& own) {
  if (work.config.germanTexts) {
    writeLines(
        work,
        {"ACHTUNG !! Der Absender der folgenden Nachricht befindet sich nicht in der",
         "NodeList von " + own.addressText.str() +
             ". Bitte antworte nicht auf diese Nachricht, denn die",
         "Antwort koennte nicht verschickt werden und ginge an Dich zurueck."});
  } else {
    writeLines(work, {"WARNING !! The origin address on the following message was *not* "
                      "listed in the",
                      "NodeList at " + own.addressText.str() +
                          ". Do not reply to this message via my system because",
                      "the message will be returned as undeliverable.  Sorry for any "
                      "inconvenience."});
  }
}

void writeEchomailText(MessageWork& work, const OwnIdentity& own) {
  if (work.config.germanTexts) {
    writeLines(work, {"Die folgende EchoMailmessage kam bei " + own.addressText.str() +
                          " als Netmail an!",
                      "Die Nachricht wurde aus diesem Grunde wieder an den Absender "
                      "geschickt.",
                      "Bitte ueberpruefe Dein EchoMail-Routing!"});
  } else {
    writeLines(work, {"The following echomailmessage was received at " +
                          own.addressText.str() + " as Netmail !",
                      "The message is, therefore, being returned as undeliverable",
                      "Please check your echomail routing !"});
  }
}

// The rewrite of a returned message up to its explanation: the header, then TOPT for
// the sender's point `toPoint` (none when 0), FMPT of a point system, a new MSGID, the
// line `intl` when not empty, PID and TZ.
void beginReturnedText(MessageWork& work, const OwnIdentity& own, uint16_t toPoint,
                       std::string_view intl) {
  beginRewrite(work);
  writeHeaderBytes(work);
  if (toPoint != 0) writeNumberKludge(work, "\x01TOPT ", toPoint);
  if (work.config.ownPoint != 0)
    writeNumberKludge(work,
                      "\x01"
                      "FMPT ",
                      work.config.ownPoint);
  writeMsgidLine(work, own);
  if (!intl.empty()) writeTextLine(work, intl);
  writePidAndTz(work);
}

// The end of a returned message: the old text, the line that closes it, and the old
// file time back.
void endReturnedText(MessageWork& work) {
  writeMessageText(work);
  writeTextLine(work, work.state.TextEndsLine.view());
  finishMessage(work);
  restoreFileTime(work);
}

// An area line at the start of the text: an A among the first ten text bytes, an R
// after it and a colon four places after it, all within the message.
bool startsWithAreaLine(const MessageInWork& m) {
  const std::string& b = m.working;
  for (size_t i = 0; i < size_t(kAreaLineSearch) && i + 4 < b.size(); ++i)
    if (b[i] == 'A' && b[i + 1] == 'R' && b[i + 4] == ':') return true;
  return false;
}

}  // namespace

void WriteSignatureBlock(MessageWork& work, const OwnIdentity& own) {
  const RunState& s = work.state;
  writeLines(work, {"",
                    work.config.sysopName.str() + " - Sysop, " + own.addressText.str() +
                        own.domainText.str(),
                    "", s.TextFollowsLine.str(), ""});
}

bool ReturnBadDestination(MessageWork& work) {
  MessageInWork& m = work.msg;
  const MessageRoute& p = work.route;
  const RunState& s = work.state;
  debugLine(work, "Bad Destination");
  m.savedHeader = m.current.header;
  logLine(work.log, '!', "unknown dest. " + p.routeText.str());
  if (!loadMessage(work)) return false;

  OwnIdentity own = work.texts.own;
  MsgHeader& h = m.current.header;
  addressToSender(work, "Netmail bounced");
  setTrackFlag(h, Track::BadDestDone);
  setReturnOrigin(work, AnswerFromAka(work, h.destNet, true, own));
  // A returned message is new mail of this system: a Sent bit that the tosser left
  // on the original would keep the mailer from ever sending it.
  h.Attribute = uint16_t((h.Attribute | Attr::Local) & ~Attr::Sent);
  clearTransitBit(work);
  clearOrphanBit(work);
  deleteKludge(work, kKeyMsgid);
  deleteKludge(work, kKeyTopt);
  deleteKludge(work, kKeyIntl);
  // The returned message gets this system's TZ line; the sender's would make two.
  deleteKludge(work, kKeyTz);
  if (p.origPoint != 0) deleteKludge(work, kKeyFmpt);

  std::string intl;
  if (p.hasIntl) {
    const MsgHeader& saved = m.savedHeader;
    intl = "\x01INTL " + std::to_string(p.origZone) + ":" +
           std::to_string(saved.origNet) + "/" + std::to_string(saved.origNode) + " " +
           own.addressText.str();
  }
  beginReturnedText(work, own, p.origPoint, intl);
  if (!CopyTemplateFile(work, own, "VELMOR.WDT")) writeBadDestinationText(work, own);
  WriteSignatureBlock(work, own);
  writeLines(work,
             {s.FromLabel.str() + padRight(p.fromText.view(), 38) + p.origAddrText.str(),
              s.ToLabel.str() + padRight(p.toText.view(), 38) + p.destAddrText.str(),
              s.SubjectLabel.str() + p.subjectText.str(), ""});
  endReturnedText(work);
  return true;
}

bool WarnWrongOrigin(MessageWork& work) {
  MessageInWork& m = work.msg;
  const MessageRoute& p = work.route;
  debugLine(work, "Wrong Origin");
  m.savedHeader = m.current.header;
  logLine(work.log, '!', "unknown origin " + p.routeText.str());
  if (!loadMessage(work)) return false;

  beginRewrite(work);
  clearTransitBit(work);
  clearOrphanBit(work);
  // The mark goes through the setter, which first ends a subject that fills its
  // field, or the mark would be read as text for ever.
  setTrackFlag(m.current.header, Track::BadOrigDone);
  writeHeaderBytes(work);

  if (p.origPoint != 0) {
    deleteKludge(work, kKeyFmpt);
    writeNumberKludge(work,
                      "\x01"
                      "FMPT ",
                      p.origPoint);
  }
  if (p.destPoint != 0) {
    deleteKludge(work, kKeyTopt);
    writeNumberKludge(work, "\x01TOPT ", p.destPoint);
  }
  std::string intl = kludgeValue(work, kKeyIntl);
  if (!intl.empty()) {
    deleteKludge(work, kKeyIntl);
    writeTextLine(work, "\x01INTL " + intl);
  }
  std::string msgid = kludgeValue(work, kKeyMsgid);
  if (!msgid.empty()) {
    deleteKludge(work, kKeyMsgid);
    writeTextLine(work, "\x01MSGID: " + msgid);
  }
  writeTextLine(work, std::string("\x01PID: VL ") + kVersion);

  OwnIdentity own = work.texts.own;
  AnswerFromAka(work, m.current.header.destNet, true, own);
  if (!CopyTemplateFile(work, own, "VELMOR.ORG")) writeWrongOriginText(work, own);
  WriteSignatureBlock(work, own);
  writeMessageText(work);
  finishMessage(work);
  restoreFileTime(work);
  return true;
}

bool ReturnEchomail(MessageWork& work) {
  MessageInWork& m = work.msg;
  m.savedHeader = m.current.header;
  if (!loadMessage(work)) return false;
  if (!startsWithAreaLine(m)) return false;
  logLine(work.log, '!', "EchoMail returned to " + work.route.origAddrText.str());
  clearTransitBit(work);

  OwnIdentity own = work.texts.own;
  MsgHeader& h = m.current.header;
  setReturnOrigin(work, AnswerFromAka(work, h.destNet, false, own));
  h.Attribute = Attr::Private | Attr::Local;
  addressToSender(work, "EchoMail bounced");

  beginReturnedText(work, own, 0, "");  // without TOPT and INTL
  writeEchomailText(work, own);
  WriteSignatureBlock(work, own);
  writeTextLine(work, "");
  // The echomail's control lines show as text; the last three bytes stay as they are.
  std::string& b = m.working;
  for (size_t i = 0; i + 3 < b.size(); ++i)
    if (b[i] == 0x01) b[i] = '@';
  endReturnedText(work);
  return true;
}
