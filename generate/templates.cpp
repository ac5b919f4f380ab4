// SPDX-License-Identifier: GPL-2.0-or-later
// Template files and the substitution of their variables.
#include "generate/templates.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "context/colour.h"
#include "context/config.h"
#include "context/log.h"
#include "context/run_state.h"
#include "context/run_texts.h"
#include "dates/dates.h"
#include "msgstore/header.h"
#include "msgstore/message_file.h"
#include "msgstore/message_work.h"
#include "msgstore/netmail_area.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "textutil/text.h"

namespace {

constexpr size_t kMaxLine = 255;

// A name field as far as its first NUL (the whole field when it holds none). What
// follows the NUL is left over from an older name and never reaches a message: a NUL
// in a line would end the message text for every reader.
std::string_view nameOf(const uint8_t (&field)[kNameSize], bool* hasNul = nullptr) {
  std::string_view all(reinterpret_cast<const char*>(field), kNameSize);
  size_t nul = all.find('\0');
  if (hasNul) *hasNul = nul != std::string_view::npos;
  return all.substr(0, nul);
}

// The words in front of the first blank; empty for a name without one.
std::string firstWord(const uint8_t (&field)[kNameSize]) {
  std::string_view name = nameOf(field);
  size_t blank = name.find(' ');
  return blank == std::string_view::npos ? std::string()
                                         : std::string(name.substr(0, blank));
}

// The words after the first blank; the whole name when it has no blank, and empty
// when the field holds no NUL at all.
std::string lastWords(const uint8_t (&field)[kNameSize]) {
  bool hasNul = false;
  std::string_view name = nameOf(field, &hasNul);
  if (!hasNul) return {};
  size_t blank = name.find(' ');
  return std::string(blank == std::string_view::npos ? name : name.substr(blank + 1));
}

// A template name must name a file in the system directory itself.
bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The template file `name` of the system directory; none when there is no such file.
std::optional<std::string> readTemplateFile(const MessageWork& work,
                                            std::string_view name) {
  std::string path = resolvePath(joinPath(work.state.systemDir, name));
  if (!fileExists(path)) return std::nullopt;
  // A template is the sysop's text, but the directory is shared: only a regular file
  // is read (a FIFO would hang the run), and no more of it than any message holds.
  FileHandle file;
  if (!file.tryOpen(path, FileHandle::Access::ReadRegular))
    throwIoFault("open", path, errno);
  std::string data(size_t(std::min<uint64_t>(file.size(), kMaxTemplateBytes)), '\0');
  data.resize(file.readAt(0, data.data(), data.size()));
  return data;
}

}  // namespace

std::string SubstituteTemplateLine(const MessageWork& work, const OwnIdentity& own,
                                   std::string_view line) {
  const MsgHeader& saved = work.msg.savedHeader;
  std::string out(line.substr(0, std::min(line.size(), kMaxLine)));
  replaceFirst(out, "%NODE%", own.addressText.view());
  replaceFirst(out, "%SYSOP%", work.config.sysopName.view());
  replaceFirst(out, "%TIME%", FormatTime("hh:mm", CurrentTime(work.clock)));
  replaceFirst(out, "%DATE%", TodayText(work.clock, "mm/dd/yy"));
  replaceFirst(out, "%MYNAME%", firstWord(saved.fromUserName));
  replaceFirst(out, "%FIRSTNAME%", firstWord(saved.toUserName));
  replaceFirst(out, "%LASTNAME%", lastWords(saved.toUserName));
  replaceFirst(out, "%SUBJECT%", fieldText(saved.subject, kSubjectTextSize));
  return out;
}

bool CopyTemplateFile(MessageWork& work, const OwnIdentity& own, std::string_view name) {
  if (!isPlainName(name)) return false;
  auto known = work.templates.find(name);
  if (known == work.templates.end())
    known = work.templates.emplace(name, readTemplateFile(work, name)).first;
  if (!known->second) return false;
  std::vector<std::string> lines = splitTextLines(*known->second);
  // Each line is written before the end is tested, so an empty file gives one line.
  if (lines.empty()) lines.emplace_back();
  for (const std::string& line : lines)
    writeTextLine(work, SubstituteTemplateLine(work, own, line));
  return true;
}
