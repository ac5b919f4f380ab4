// SPDX-License-Identifier: GPL-2.0-or-later
// Bounces: the current netmail message rewritten as a message returned to its sender
// (unknown destination, echomail that came as netmail) or with a warning in front of
// its text (unknown origin). The file keeps its name and number and its old
// modification time once the commit has written it.
//
// Each operation works on the message in work as the pipeline left it: its header as
// read and changed so far, and its route prepared from the loaded text (hasIntl,
// origZone, origPoint, destPoint, fromText, toText, subjectText, origAddrText,
// destAddrText, routeText). A message that loadMessage refuses (grown too large) is
// left as it is, after its warning, and its header is as before.
#pragma once

#include "context/address.h"

struct MessageWork;

// Readdresses the message to its sender as "Netmail bounced" from the own address
// (or the AKA in the sender's net), with the explanation (VELMOR.WDT or the built-in
// text), the signature, the old header lines and the old text, and marks it
// BadDestDone. Logs "!" "unknown dest. ". False when the file was refused.
bool ReturnBadDestination(MessageWork& work);

// Puts the warning (VELMOR.ORG or the built-in text) and the signature in front of the
// text; the addressing kludges move to the top and a PID line follows them. The
// message keeps its addresses and gets BadOrigDone, in the file and in MsgHeader.
// Logs "!" "unknown origin ". False when the file was refused.
bool WarnWrongOrigin(MessageWork& work);

// When the text begins with an area line (A, R and a colon four places after the A,
// the A among the first ten text bytes): returns the message to its sender as
// "EchoMail bounced", its kludge lines shown as "@" lines. Logs "!" "EchoMail returned
// to ". False, with nothing changed, when it is no echomail or the file was refused.
bool ReturnEchomail(MessageWork& work);

// The five lines between a bounce's explanation and the quoted message: an empty line,
// sysop name + " - Sysop, " + own address and domain, an empty line, TextFollowsLine
// and an empty line.
void WriteSignatureBlock(MessageWork& work, const OwnIdentity& own);
