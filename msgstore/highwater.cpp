// SPDX-License-Identifier: GPL-2.0-or-later
// Recognising a tosser's highwater mark.
#include "msgstore/highwater.h"

#include "msgstore/header.h"
#include "platform/files.h"

namespace {

// The letters of a header text field up to its NUL, in lower case; blanks, hyphens
// and underscores left out, so the spellings of the different tossers compare equal.
std::string letters(const uint8_t* field, int size) {
  std::string out;
  for (char c : fieldText(field, size)) {
    if (c == ' ' || c == '-' || c == '_') continue;
    out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  return out;
}

}  // namespace

bool isHighwaterMark(const MsgHeader& header) {
  if (letters(header.subject, kSubjectTextSize) != "highwatermark") return false;
  const bool noNodes = header.origNet == 0 && header.origNode == 0 &&
                       header.destNet == 0 && header.destNode == 0;
  return noNodes || letters(header.toUserName, kNameSize) == "all";
}

bool fileIsHighwaterMark(const std::string& path) {
  FileHandle f;
  if (!f.tryOpen(path, FileHandle::Access::Read)) return false;
  uint8_t rec[kHeaderSize];
  size_t got = 0;
  if (!f.tryReadAt(0, rec, kHeaderSize, &got) || got < size_t(kHeaderSize)) return false;
  return isHighwaterMark(decodeHeader(rec));
}
