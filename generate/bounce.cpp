// SPDX-License-Identifier: GPL-2.0-or-later
// Bounces of the current message: returned to its sender or warned about.
#include "generate/bounce.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "context/log.h"
#include "context/run.h"
#include "generate/templates.h"
#include "msgstore/header.h"
#include "msgstore/kludge.h"
#include "msgstore/message_file.h"
#include "textutil/text.h"

namespace {

constexpr int kAreaLineSearch = 10;  // the A of "AREA:" lies among these text bytes

// With the multi-net switch on and a message from outside the main net, the message
// is answered from the last active AKA in `net`: the own address texts become that
// entry's, and the entry is returned. Null when the rule does not apply or no entry
// matches; the texts are then unchanged.
const AkaEntry* AnswerFromAka(Run& run, uint16_t net, bool showSwap, OwnIdentity& own) {
  const SystemConfig& c = run.config;
  if (!c.multiNet || run.msg.current.header.origNet == c.ownNet) return nullptr;
  const AkaEntry* answer = nullptr;
  int count = c.akaCount;
  for (int i = 0; i < count; ++i) {
    const AkaEntry& aka = c.akas[i];
    if (!aka.active || aka.net != net) continue;
    answer = &aka;
    own = akaIdentity(aka);
    if (showSwap && run.state.Debug)
      run.os.console.writeLine("swapping to " + own.addressText.str());
  }
  return answer;
}

// A returned message comes from the answering AKA, else from the main node; never
// from the sender's own address.
void setReturnOrigin(Run& run, const AkaEntry* aka) {
  MsgHeader& h = run.msg.current.header;
  h.origNet = aka ? aka->net : run.config.ownNet;
  h.origNode = aka ? aka->node : run.config.ownNode;
}

// The header of a returned message: from Velmor, to the sender, dated now.
void addressToSender(Run& run, std::string_view subject) {
  MessageInWork& m = run.msg;
  MsgHeader& h = m.current.header;
  setFromName(h, std::string("Velmor ") + kVersion + run.state.VersionSuffix.str());
  std::memcpy(h.toUserName, m.savedHeader.fromUserName, kNameSize);
  setDateField(h, run.texts.ftsDateText.view());
  setSubject(h, subject);
  h.destNet = m.savedHeader.origNet;
  h.destNode = m.savedHeader.origNode;
}

void writeLines(Run& run, std::initializer_list<std::string> lines) {
  for (const std::string& line : lines) writeTextLine(run, line);
}

void writeNumberKludge(Run& run, std::string_view head, uint16_t number) {
  writeTextLine(run, std::string(head) + std::to_string(number));
}

void writeBadDestinationText(Run& run, const OwnIdentity& own) {
  if (run.config.germanTexts) {
    writeLines(run,
               {"Die Zieladresse der folgenden Nachricht wurde NICHT in der Nodelist",
                "von " + own.addressText.str() +
                    " gefunden. Die Nachricht wurde aus diesem Grunde wieder ",
                "an den Absender zurueckgeschickt."});
  } else {
    writeLines(run,
               {"The destination address on the following message was *not* listed in "
                "the",
                "NodeList at " + own.addressText.str() +
                    ". The message is, therefore, being returned as",
                "undeliverable.  Sorry for any inconvenience."});
  }
}

void writeWrongOriginText(Run& run, const OwnIdentity& own) {
  if (run.config.germanTexts) {
    writeLines(
        run,
        {"ACHTUNG !! Der Absender der folgenden Nachricht befindet sich nicht in der",
         "NodeList von " + own.addressText.str() +
             ". Bitte antworte nicht auf diese Nachricht, denn die",
         "Antwort koennte nicht verschickt werden und ginge an Dich zurueck."});
  } else {
    writeLines(run, {"WARNING !! The origin address on the following message was *not* "
                     "listed in the",
                     "NodeList at " + own.addressText.str() +
                         ". Do not reply to this message via my system because",
                     "the message will be returned as undeliverable.  Sorry for any "
                     "inconvenience."});
  }
}

void writeEchomailText(Run& run, const OwnIdentity& own) {
  if (run.config.germanTexts) {
    writeLines(run, {"Die folgende EchoMailmessage kam bei " + own.addressText.str() +
                         " als Netmail an!",
                     "Die Nachricht wurde aus diesem Grunde wieder an den Absender "
                     "geschickt.",
                     "Bitte ueberpruefe Dein EchoMail-Routing!"});
  } else {
    writeLines(run, {"The following echomailmessage was received at " +
                         own.addressText.str() + " as Netmail !",
                     "The message is, therefore, being returned as undeliverable",
                     "Please check your echomail routing !"});
  }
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

void WriteSignatureBlock(Run& run, const OwnIdentity& own) {
  const RunState& s = run.state;
  writeLines(run, {"",
                   run.config.sysopName.str() + " - Sysop, " + own.addressText.str() +
                       own.domainText.str(),
                   "", s.TextFollowsLine.str(), ""});
}

bool ReturnBadDestination(Run& run) {
  MessageInWork& m = run.msg;
  const MessageRoute& p = run.pipe;
  const RunState& s = run.state;
  if (s.Debug) run.os.console.writeLine("Bad Destination");
  m.savedHeader = m.current.header;
  logLine(run.log, '!', "unknown dest. " + p.routeText.str());
  if (!loadMessage(run)) return false;

  OwnIdentity own = run.texts.own;
  MsgHeader& h = m.current.header;
  addressToSender(run, "Netmail bounced");
  setTrackFlag(h, Track::BadDestDone);
  setReturnOrigin(run, AnswerFromAka(run, h.destNet, true, own));
  // A returned message is new mail of this system: a Sent bit that the tosser left
  // on the original would keep the mailer from ever sending it.
  h.Attribute = uint16_t((h.Attribute | Attr::Local) & ~Attr::Sent);
  clearTransitBit(run);
  clearOrphanBit(run);
  deleteKludge(run, kKeyMsgid);
  deleteKludge(run, kKeyTopt);
  deleteKludge(run, kKeyIntl);
  // The returned message gets this system's TZ line; the sender's would make two.
  deleteKludge(run, kKeyTz);
  if (p.origPoint != 0) deleteKludge(run, kKeyFmpt);

  beginRewrite(run);
  writeHeaderBytes(run);
  if (p.origPoint != 0) writeNumberKludge(run, "\x01TOPT ", p.origPoint);
  if (run.config.ownPoint != 0)
    writeNumberKludge(run,
                      "\x01"
                      "FMPT ",
                      run.config.ownPoint);
  writeMsgidLine(run, own);
  if (p.hasIntl) {
    const MsgHeader& saved = m.savedHeader;
    writeTextLine(run, "\x01INTL " + std::to_string(p.origZone) + ":" +
                           std::to_string(saved.origNet) + "/" +
                           std::to_string(saved.origNode) + " " + own.addressText.str());
  }
  writePidAndTz(run);
  if (!CopyTemplateFile(run, own, "VELMOR.WDT")) writeBadDestinationText(run, own);
  WriteSignatureBlock(run, own);
  writeLines(run,
             {s.FromLabel.str() + padRight(p.fromText.view(), 38) + p.origAddrText.str(),
              s.ToLabel.str() + padRight(p.toText.view(), 38) + p.destAddrText.str(),
              s.SubjectLabel.str() + p.subjectText.str(), ""});
  writeMessageText(run);
  writeTextLine(run, s.TextEndsLine.view());
  finishMessage(run);
  restoreFileTime(run);
  return true;
}

bool WarnWrongOrigin(Run& run) {
  MessageInWork& m = run.msg;
  const MessageRoute& p = run.pipe;
  if (run.state.Debug) run.os.console.writeLine("Wrong Origin");
  m.savedHeader = m.current.header;
  logLine(run.log, '!', "unknown origin " + p.routeText.str());
  if (!loadMessage(run)) return false;

  beginRewrite(run);
  clearTransitBit(run);
  clearOrphanBit(run);
  // The mark goes through the setter, which first ends a subject that fills its
  // field, or the mark would be read as text for ever.
  setTrackFlag(m.current.header, Track::BadOrigDone);
  writeHeaderBytes(run);

  if (p.origPoint != 0) {
    deleteKludge(run, kKeyFmpt);
    writeNumberKludge(run,
                      "\x01"
                      "FMPT ",
                      p.origPoint);
  }
  if (p.destPoint != 0) {
    deleteKludge(run, kKeyTopt);
    writeNumberKludge(run, "\x01TOPT ", p.destPoint);
  }
  std::string intl = kludgeValue(run, kKeyIntl);
  if (!intl.empty()) {
    deleteKludge(run, kKeyIntl);
    writeTextLine(run, "\x01INTL " + intl);
  }
  std::string msgid = kludgeValue(run, kKeyMsgid);
  if (!msgid.empty()) {
    deleteKludge(run, kKeyMsgid);
    writeTextLine(run, "\x01MSGID: " + msgid);
  }
  writeTextLine(run, std::string("\x01PID: VL ") + kVersion);

  OwnIdentity own = run.texts.own;
  AnswerFromAka(run, m.current.header.destNet, true, own);
  if (!CopyTemplateFile(run, own, "VELMOR.ORG")) writeWrongOriginText(run, own);
  WriteSignatureBlock(run, own);
  writeMessageText(run);
  finishMessage(run);
  restoreFileTime(run);
  return true;
}

bool ReturnEchomail(Run& run) {
  MessageInWork& m = run.msg;
  const RunState& s = run.state;
  m.savedHeader = m.current.header;
  if (!loadMessage(run)) return false;
  if (!startsWithAreaLine(m)) return false;
  logLine(run.log, '!', "EchoMail returned to " + run.pipe.origAddrText.str());
  clearTransitBit(run);

  OwnIdentity own = run.texts.own;
  MsgHeader& h = m.current.header;
  setReturnOrigin(run, AnswerFromAka(run, h.destNet, false, own));
  h.Attribute = Attr::Private | Attr::Local;
  addressToSender(run, "EchoMail bounced");

  beginRewrite(run);
  writeHeaderBytes(run);
  if (run.config.ownPoint != 0)
    writeNumberKludge(run,
                      "\x01"
                      "FMPT ",
                      run.config.ownPoint);
  writeMsgidLine(run, own);
  writePidAndTz(run);
  writeEchomailText(run, own);
  WriteSignatureBlock(run, own);
  writeTextLine(run, "");
  // The echomail's control lines show as text; the last three bytes stay as they are.
  std::string& b = m.working;
  for (size_t i = 0; i + 3 < b.size(); ++i)
    if (b[i] == 0x01) b[i] = '@';
  writeMessageText(run);
  writeTextLine(run, s.TextEndsLine.view());
  finishMessage(run);
  restoreFileTime(run);
  return true;
}
