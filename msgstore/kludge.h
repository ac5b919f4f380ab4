// SPDX-License-Identifier: GPL-2.0-or-later
// Kludge lines: finding, reading and deleting the ^A control lines of the current
// message in its loaded text (MessageInWork::working), writing the MSGID, PID and TZ
// lines, MSGID serials, and reading address texts; plus the two tests whether a message
// is addressed to this system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "context/address.h"
#include "msgstore/message_work.h"

struct MessageWork;

// The keys: 0x01 and four characters (TZ and its blank), compared byte for byte.
constexpr std::string_view kKeyTopt = "\x01TOPT", kKeyIntl = "\x01INTL",
                           kKeyFmpt =
                               "\x01"
                               "FMPT",
                           kKeyMsgid = "\x01MSGI",
                           kKeyFlags =
                               "\x01"
                               "FLAG",
                           kKeyPid = "\x01PID:", kKeyTz = "\x01TZ ";

// The value of the first line with `key` in the message text (from offset 190 on):
// the bytes after the line's first space up to its CR, or the whole line (0x01 and key
// included) when it has no space. Empty when the key is missing or no CR follows
// within the 80 bytes from the 0x01 and within the message.
std::string kludgeValue(const MessageWork& work, std::string_view key);
// The same for a message text (the bytes after its header).
std::string kludgeValue(std::string_view text, std::string_view key);
// Removes the first line with `key` (found as kludgeValue finds it), its CR and one LF
// right after the CR, closing the gap. False when there was no such line, and then
// nothing changes.
bool deleteKludge(MessageWork& work, std::string_view key);

// The next MSGID serial: eight lower-case hex digits, the low word of today's day
// number and then the low word of the raised msgidCounter.
std::string msgidSerial(MessageWork& work);
// Writes "^AMSGID: " + own address + domain + " " + a fresh serial, and CR LF.
void writeMsgidLine(MessageWork& work, const OwnIdentity& own);
// Writes "^APID: VL 4.24" when a local message has no PID line yet, then the TZ line
// unless the configured time zone is 99.
void writePidAndTz(MessageWork& work);
// The PID line alone, as writePidAndTz writes it.
void writePidLine(MessageWork& work);
// The TZ line alone: "^ATZ " + the TZ environment text, else the configured time zone;
// nothing when that is 99.
void writeTzLine(MessageWork& work);
// ^A + "Via Velmor " + own address + domain + `tail` + " " + the run's date text,
// without its line end.
std::string viaLineText(const MessageWork& work, const OwnIdentity& own,
                        std::string_view tail);

struct AkaEntry;
// The identity of an AKA: its address and its domain, for the lines of a message that
// it answers.
OwnIdentity akaIdentity(const AkaEntry& aka);

// parseAddress(work.texts.ownAddress, text) of context/address.h reads the address texts
// of kludges, completed from ownAddress.
// destNet/destNode of MsgHeader is the own node or the node of any AKA (zones are not
// compared).
bool isOwnNode(const MessageWork& work);
// destNet of MsgHeader is the main point net or the point net of any AKA.
bool isOwnPointNet(const MessageWork& work);
// The message is for this system: its own node with its own point (the route's TOPT),
// or one of its point nets.
bool isForThisSystem(const MessageWork& work);
