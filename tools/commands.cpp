// SPDX-License-Identifier: GPL-2.0-or-later
// The velmorcfg commands.
#include "tools/commands.h"

#include <cstdlib>
#include <cstring>

#include "context/config.h"
#include "context/run_state.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "tools/config_checks.h"
#include "tools/config_text.h"
#include "tools/msg_list.h"
#include "tools/places.h"
#include "tools/try_run.h"

namespace {

const char kUsage[] =
    "Usage: velmorcfg init                     write an example configuration text\n"
    "       velmorcfg compile TEXT [VELMOR.SYS] compile a configuration text\n"
    "       velmorcfg dump [VELMOR.SYS]         write the record as configuration text\n"
    "       velmorcfg msgs DIR                  list the messages of a netmail area\n"
    "       velmorcfg try [DIR]                 a trial run of velmor on a copy of the\n"
    "                                          netmail area, reported per message\n"
    "       velmorcfg --version                 show the name and version\n"
    "Without a file name, VELMOR.SYS is the one in $VELMOR, or else in the current\n"
    "directory.\n";

// Reads a whole file, no more than kReadLimit bytes of it: a regular file, or with
// `access` ReadStream a pipe as well (the text the sysop pipes in). On failure `*why`
// holds the reason in the system's words.
bool readWhole(const std::string& path, std::string* data, std::string* why,
               FileHandle::Access access = FileHandle::Access::ReadRegular) {
  errno = 0;
  if (tryReadFile(resolveCase(path), data, kReadLimit, access)) return true;
  const int err = errno;
  *why = errorText(dirExists(resolveCase(path)) ? EISDIR : err ? err : EIO);
  return false;
}

int usage(std::string* err, const std::string& why) {
  *err += "velmorcfg: " + why + "\n" + kUsage;
  return kExitUsage;
}

// `sysPath` is the place velmorcfg chose itself when `chosen` is set; the sysop then
// learns whether velmor will look there.
int compile(const std::string& textPath, const std::string& sysPath, bool chosen,
            std::string* out, std::string* err) {
  // Written over its own text, the record would leave nothing to compile again.
  if (sameFile(resolveCase(textPath), resolveCase(sysPath)))
    return usage(err, "the record " + sysPath + " would replace the configuration text " +
                          textPath + " itself; name another file for it");
  std::string text, why;
  if (!readWhole(textPath, &text, &why, FileHandle::Access::ReadStream)) {
    *err += "velmorcfg: cannot read " + textPath + ": " + why + "\n";
    *err += "velmorcfg: " + sysPath + " not written\n";
    return kExitBadInput;
  }
  ParsedConfig parsed = parseConfigText(text);
  if (!parsed.errors.empty()) {
    for (const ConfigTextError& e : parsed.errors)
      *err += textPath + ":" + std::to_string(e.line) + ": " + e.message + "\n";
    *err += "velmorcfg: " + std::to_string(parsed.errors.size()) +
            (parsed.errors.size() == 1 ? " error" : " errors") + "; " + sysPath +
            " not written\n";
    return kExitBadInput;
  }
  uint8_t rec[kConfigSize];
  encodeConfig(parsed.config, rec);
  std::string host = resolveCase(sysPath);
  if (chosen && !host.starts_with("/")) host = currentDir() + "/" + host;
  try {
    writeFileAtomic(host,
                    std::string_view(reinterpret_cast<const char*>(rec), kConfigSize));
  } catch (const IoFault& fault) {
    // The fault names the temporary file beside the record; the sysop named the record.
    const std::string dir = dirName(host);
    *err += "velmorcfg: cannot write " + sysPath + ": " +
            (dirExists(dir)     ? fault.reason
             : entryExists(dir) ? dir + " is not a directory"
                                : "the directory " + dir + " does not exist") +
            "\n";
    return kExitBadInput;
  }
  *out += "velmorcfg: wrote " + (chosen ? host : sysPath) + " (" +
          std::to_string(kConfigSize) + " bytes)\n";
  if (chosen) {
    bool warn = false;
    const std::string note = velmorFindsRecord(host, findVelmor(), &warn);
    (warn ? *err : *out) +=
        "velmorcfg: " + std::string(warn ? "warning: " : "") + note + "\n";
  }
  // The record may be meant for another machine, so these only warn.
  for (const std::string& w : missingPlaces(parsed.config))
    *err += "velmorcfg: warning: " + w + "\n";
  for (const std::string& w : badMailSwitchesWithoutDir(parsed.config))
    *err += "velmorcfg: warning: " + w + "\n";
  for (const std::string& w : settingWarnings(parsed.config))
    *err += "velmorcfg: warning: " + w + "\n";
  // Mistakes the record shows by itself: what velmor would do with them surprises.
  for (const auto& check : {pointsOutsidePointNets, aliasesThatMatchTooMuch})
    for (const std::string& w : check(parsed.config))
      *err += "velmorcfg: warning: " + w + "\n";
  return 0;
}

// Which bytes of `rec` the text does not carry: reserved bytes, bytes after a text or
// past a table's count, counts above a table's capacity, switch values other than 0
// and 1. velmor reads none of them differently from what the text says.
std::string bytesNotKept(const uint8_t* rec, const std::string& text) {
  uint8_t again[kConfigSize];
  encodeConfig(parseConfigText(text).config, again);
  std::string ranges;
  int count = 0, shown = 0;
  for (int i = 0; i < kConfigSize; ++i) {
    if (rec[i] == again[i]) continue;
    int end = i;
    while (end + 1 < kConfigSize && rec[end + 1] != again[end + 1]) ++end;
    count += end - i + 1;
    if (++shown <= 8) {
      if (!ranges.empty()) ranges += ", ";
      ranges += std::to_string(i);
      if (end > i) ranges.append("-").append(std::to_string(end));
    }
    i = end;
  }
  if (count == 0) return {};
  if (shown > 8) ranges += ", ...";
  return std::to_string(count) +
         " bytes that velmor does not read (or reads as the text says) are not kept, at "
         "offsets " +
         ranges;
}

int dump(const std::string& sysPath, std::string* out, std::string* err) {
  std::string data, why;
  if (!readWhole(sysPath, &data, &why)) {
    *err += "velmorcfg: cannot read " + sysPath + ": " + why + "\n";
    return kExitBadInput;
  }
  // velmor reads a short file as if zeros followed, and ignores bytes after the record.
  if (data.size() != size_t(kConfigSize))
    *err += "velmorcfg: note: " + sysPath + " holds " + std::to_string(data.size()) +
            " bytes, the record " + std::to_string(kConfigSize) +
            (data.size() < size_t(kConfigSize) ? "; the rest reads as zero\n"
                                               : "; the bytes after it are not read\n");
  uint8_t rec[kConfigSize] = {};
  std::memcpy(rec, data.data(), std::min(data.size(), size_t(kConfigSize)));
  std::vector<std::string> notes;
  const std::string text =
      formatConfigText(decodeConfig(rec), "Velmor configuration from " + sysPath, &notes);
  *out += text;
  for (const std::string& n : notes) *err += "velmorcfg: note: " + n + "\n";
  if (notes.empty()) {
    const std::string lost = bytesNotKept(rec, text);
    if (!lost.empty()) *err += "velmorcfg: note: " + lost + "\n";
  }
  return 0;
}

}  // namespace

std::string defaultConfigPath() {
  const char* dir = std::getenv("VELMOR");
  if (dir && *dir) return std::string(dir) + "/VELMOR.SYS";
  return "VELMOR.SYS";
}

int RunVelmorcfg(const std::vector<std::string>& args, std::string* out,
                 std::string* err) {
  if (args.empty()) return usage(err, "no command given");
  const std::string& cmd = args[0];
  const size_t n = args.size();
  try {
    if (cmd == "-h" || cmd == "--help" || cmd == "help") {
      *out += kUsage;
      return 0;
    }
    if (cmd == "--version" || cmd == "-V") {
      *out += std::string("velmorcfg (Velmor) ") + kVersion + "\n";
      return 0;
    }
    if (cmd == "init") {
      if (n != 1)
        return usage(err, "init takes no file name; it writes to standard output");
      *out += exampleConfigText();
      return 0;
    }
    if (cmd == "compile") {
      if (n < 2 || n > 3) return usage(err, "compile needs a configuration text");
      return compile(args[1], n == 3 ? args[2] : defaultConfigPath(), n == 2, out, err);
    }
    if (cmd == "dump") {
      if (n > 2) return usage(err, "dump takes one file name");
      return dump(n == 2 ? args[1] : defaultConfigPath(), out, err);
    }
    if (cmd == "msgs") {
      if (n != 2) return usage(err, "msgs needs the directory of a message area");
      return listMessages(args[1], out, err) ? 0 : kExitBadInput;
    }
    if (cmd == "try") {
      if (n > 2) return usage(err, "try takes at most one directory");
      return TryRun(n == 2 ? args[1] : "", out, err);
    }
    return usage(err, "unknown command \"" + cmd + "\"");
  } catch (const IoFault& fault) {
    *err += "velmorcfg: cannot " + fault.operation + " " + fault.path + ": " +
            fault.reason + "\n";
    return kExitBadInput;
  }
}
