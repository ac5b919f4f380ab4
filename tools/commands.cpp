// SPDX-License-Identifier: GPL-2.0-or-later
// The velmorcfg commands.
#include "tools/commands.h"

#include <algorithm>
#include <cstdlib>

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

// Writes the record of `config` to `host`, the file the sysop named `sysPath`; false
// with the reason in `*err` when it cannot.
bool writeRecord(const SystemConfig& config, const std::string& host,
                 const std::string& sysPath, std::string* err) {
  uint8_t rec[kConfigSize];
  encodeConfig(config, rec);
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
    return false;
  }
  return true;
}

// The warnings of a record that was written. The record may be meant for another
// machine, so the places it names only warn.
void warnAboutRecord(const SystemConfig& config, std::string* err) {
  for (const std::string& w : missingPlaces(config))
    *err += "velmorcfg: warning: " + w + "\n";
  for (const std::string& w : badMailSwitchesWithoutDir(config))
    *err += "velmorcfg: warning: " + w + "\n";
  for (const std::string& w : settingWarnings(config))
    *err += "velmorcfg: warning: " + w + "\n";
  // Mistakes the record shows by itself: what velmor would do with them surprises.
  for (const auto& check : {pointsOutsidePointNets, aliasesThatMatchTooMuch})
    for (const std::string& w : check(config)) *err += "velmorcfg: warning: " + w + "\n";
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
  std::string host = resolveCase(sysPath);
  if (chosen && !host.starts_with("/")) host = currentDir() + "/" + host;
  if (!writeRecord(parsed.config, host, sysPath, err)) return kExitBadInput;
  *out += "velmorcfg: wrote " + (chosen ? host : sysPath) + " (" +
          std::to_string(kConfigSize) + " bytes)\n";
  if (chosen) {
    bool warn = false;
    const std::string note = velmorFindsRecord(host, findVelmor(), &warn);
    (warn ? *err : *out) +=
        "velmorcfg: " + std::string(warn ? "warning: " : "") + note + "\n";
  }
  warnAboutRecord(parsed.config, err);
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
  std::copy_n(data.begin(), std::min(data.size(), size_t(kConfigSize)), rec);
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

// The command of `args` (not empty); an IoFault that it throws goes to the caller.
int runCommand(const std::vector<std::string>& args, std::string* out, std::string* err);

}  // namespace

std::string defaultConfigPath() {
  const char* dir = std::getenv("VELMOR");
  if (dir && *dir) return std::string(dir) + "/VELMOR.SYS";
  return "VELMOR.SYS";
}

int RunVelmorcfg(const std::vector<std::string>& args, std::string* out,
                 std::string* err) {
  if (args.empty()) return usage(err, "no command given");
  try {
    return runCommand(args, out, err);
  } catch (const IoFault& fault) {
    *err += "velmorcfg: cannot " + fault.operation + " " + fault.path + ": " +
            fault.reason + "\n";
    return kExitBadInput;
  }
}

namespace {

// A command of velmorcfg: its name, how many words may follow it, what the sysop is
// told when the count is another, and what it does with the words (args[0] the name).
struct Command {
  const char* name;
  size_t fewest, most;
  const char* wrongCount;
  int (*run)(const std::vector<std::string>& args, std::string* out, std::string* err);
};

using Args = std::vector<std::string>;
constexpr size_t kAny = size_t(-1);

int showUsage(const Args&, std::string* out, std::string*) {
  *out += kUsage;
  return 0;
}

int showVersion(const Args&, std::string* out, std::string*) {
  *out += std::string("velmorcfg (Velmor) ") + kVersion + "\n";
  return 0;
}

const Command kCommands[] = {
    {"-h", 0, kAny, "", showUsage},
    {"--help", 0, kAny, "", showUsage},
    {"help", 0, kAny, "", showUsage},
    {"--version", 0, kAny, "", showVersion},
    {"-V", 0, kAny, "", showVersion},
    {"init", 0, 0, "init takes no file name; it writes to standard output",
     [](const Args&, std::string* out, std::string*) {
       *out += exampleConfigText();
       return 0;
     }},
    {"compile", 1, 2, "compile needs a configuration text",
     [](const Args& args, std::string* out, std::string* err) {
       const bool chosen = args.size() == 2;
       return compile(args[1], chosen ? defaultConfigPath() : args[2], chosen, out, err);
     }},
    {"dump", 0, 1, "dump takes one file name",
     [](const Args& args, std::string* out, std::string* err) {
       return dump(args.size() == 2 ? args[1] : defaultConfigPath(), out, err);
     }},
    {"msgs", 1, 1, "msgs needs the directory of a message area",
     [](const Args& args, std::string* out, std::string* err) {
       return listMessages(args[1], out, err) ? 0 : kExitBadInput;
     }},
    {"try", 0, 1, "try takes at most one directory",
     [](const Args& args, std::string* out, std::string* err) {
       return TryRun(args.size() == 2 ? args[1] : "", out, err);
     }},
};

int runCommand(const Args& args, std::string* out, std::string* err) {
  const std::string& cmd = args[0];
  const size_t words = args.size() - 1;
  for (const Command& c : kCommands) {
    if (cmd != c.name) continue;
    if (words < c.fewest || words > c.most) return usage(err, c.wrongCount);
    return c.run(args, out, err);
  }
  return usage(err, "unknown command \"" + cmd + "\"");
}

}  // namespace
