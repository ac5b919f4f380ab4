// SPDX-License-Identifier: GPL-2.0-or-later
// velmorcfg's view of this machine.
#include "tools/places.h"

#include <unistd.h>

#include <filesystem>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "textutil/text.h"

namespace {

// Looks up where velmor, its record and its directories lie on this machine and words the findings
// as messages. The path from findVelmor, empty when none is found, is meant for velmorRecordDir
// and velmorFindsRecord, which work out whether velmor would read a record written to a given
// place. The other public functions check a SystemConfig and return one text per problem, so an
// empty list means nothing to report.
bool isExecutableFile(const std::string& path) {
  return fileExists(path) && ::access(path.c_str(), X_OK) == 0;
}

bool sameDir(const std::string& a, const std::string& b) {
  // equivalent compares the directories themselves, so two spellings or a symbolic link to the
  // same place match. With ec a path that doesn't exist gives false and no exception.
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

// Expanded by velmor from the environment at start-up, so not velmorcfg's to judge.
bool expandedAtStartUp(std::string_view text) {
  // The second literal is two backslashes in the text, so C:\\MAIL counts and C:\MAIL does not.
  return text.find('%') != std::string_view::npos ||
         text.find("\\\\") != std::string_view::npos;
}

// " (host path P)", and why a drive letter did not resolve.
std::string hostNote(std::string_view text, const std::string& host) {
  std::string note = " (host path " + host + ")";
  if (text.size() >= 2 && text[1] == ':') {
    std::string var = "VELMOR_DRIVE_";
    // The letter is put in upper case, so c:\mail asks for VELMOR_DRIVE_C. If that is empty, the
    // note about it replaces the host path.
    var += char(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 'a' + 'A' : text[0]);
    if (envValue(var).empty()) note = " (" + var + " is not set)";
  }
  return note;
}

// A "???" name: some file there whose last three characters are a number.
bool numberedNodelistExists(const std::string& dir, std::string_view name) {
  if (!dirExists(dir)) return false;
  for (const FoundFile& f : findFiles(dir, name)) {
    uint16_t n = 0;
    // The length test comes first because size() - 3 would wrap around for a shorter name and make
    // substr throw. LIST.123 counts, LIST.TXT does not.
    if (!f.isDir && f.name.size() >= 3 &&
        readNumber(std::string_view(f.name).substr(f.name.size() - 3), &n))
      return true;
  }
  return false;
}

}  // namespace

std::string findVelmor() {
  char buf[4096];
  // readlink adds no NUL, so the string is built from the returned length. On failure the search
  // goes on with PATH.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    std::string beside = dirName(std::string(buf, size_t(n)));
    beside.append("/velmor");
    if (isExecutableFile(beside)) return beside;
  }
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // For /a::/b the loop sees /a, an empty entry and /b. When no further colon is found, rest
    // becomes empty, which ends the loop.
    rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
    std::string candidate(dir.empty() ? std::string_view(".") : dir);
    candidate.append("/velmor");  // an empty entry is the current directory
    if (isExecutableFile(candidate)) return candidate;
  }
  return {};
}

std::string velmorRecordDir(const std::string& velmor) {
  const std::string env = envValue("VELMOR");
  if (!env.empty()) return hostPath(env);
  // velmorcfg comes from the same build as the velmor beside it.
  std::string dir(builtInProgramDir());
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // The directory of velmor is the last resort, after the variable and the built-in directory. If
  // all three are missing the result is empty, which velmorFindsRecord words as no velmor found.
  if (dir.empty() && !velmor.empty()) dir = dirName(velmor);
  return dir;
}

std::string velmorFindsRecord(const std::string& written, const std::string& velmor,
                              bool* warn) {
  const std::string dir = dirName(written);
  const std::string env = envValue("VELMOR");
  const std::string recordDir = velmorRecordDir(velmor);
  *warn = false;
  if (!recordDir.empty() && sameDir(recordDir, dir)) {
    // The variable is tested first because velmorRecordDir lets it win over the other places; the
    // reason given must match the directory used.
    if (!env.empty())
      return "velmor finds it there: the variable VELMOR names that directory";
    return "velmor" + (velmor.empty() ? "" : " (" + velmor + ")") +
           " finds it there, in its own directory";
  }
  *warn = true;
  std::string where = !env.empty() ? "the directory named by VELMOR, " + env
                      : recordDir.empty()
                          ? std::string(
                                "its own directory (no velmor was found beside "
                                "velmorcfg or on PATH)")
                          : "its own directory, " + recordDir +
                                (velmor.empty() ? "" : " (" + velmor + ")");
  return "velmor will not find it there: it reads VELMOR.SYS from " + where +
         "; run velmor with VELMOR=" + dir + " or write the record to that directory";
}

std::vector<std::string> badMailSwitchesWithoutDir(const SystemConfig& c) {
  std::vector<std::string> out;
  if (!c.badMailDir.empty()) return out;
  const struct {
    const char* keyword;
    uint8_t on;
  } switches[] = {{"MoveBadDestination", c.moveBadDest},
                  {"MoveBadOrigin", c.moveBadOrigin},
                  {"CopyBadMail", c.copyBadMail}};
  for (const auto& s : switches)
    if (s.on)
      out.push_back(std::string(s.keyword) +
                    " is on but no BadMailDir is configured: the message stays in the "
                    "netmail area");
  return out;
}

std::vector<std::string> settingWarnings(const SystemConfig& c) {
  std::vector<std::string> out;
  if (c.deleteSentMail)
    out.push_back(
        "DeleteSentMail is on: velmor deletes every message with the Sent bit, and a "
        "tosser such as crashmail sets it on all the mail it tosses, transit mail "
        "included");
  auto velmorsOwn = [](int code) { return code == 9 || (code >= 12 && code <= 20); };
  const std::string own = " one of velmor's own exit codes (9 and 12 to 20)";
  const struct {
    const char* keyword;
    uint8_t code;
  } robots[] = {{"AreaFixExitCode", c.areaFixExitCode}, {"RaidExitCode", c.raidExitCode}};
  for (const auto& r : robots)
    if (velmorsOwn(r.code))
      out.push_back(std::string(r.keyword) + " " + std::to_string(r.code) + " is" + own +
                    ": the script can't tell the robot's mail from that error");
  // With one code 0 the sum would be just the other code, which the loop above has tested.
  if (c.areaFixExitCode != 0 && c.raidExitCode != 0) {
    // An exit code keeps only the low 8 bits of the sum. 200 and 65 add up to 265, which arrives
    // as 9 and clashes with velmor's own codes; 200 and 56 add up to 256, which arrives as 0 and
    // looks like no mail.
    const int sum = c.areaFixExitCode + c.raidExitCode;
    const std::string both =
        "AreaFixExitCode " + std::to_string(c.areaFixExitCode) + " and RaidExitCode " +
        std::to_string(c.raidExitCode) + " add up to " + std::to_string(sum) +
        (sum > 255 ? ", exit code " + std::to_string(sum % 256) : "");
    if (velmorsOwn(sum % 256))
      out.push_back(both +
                    ", the exit code of a run that sees mail for both robots:" + own);
    else if (sum % 256 == 0)
      out.push_back(both +
                    ": a run that sees mail for both robots ends with exit code "
                    "0, as if none had come");
  }
  return out;
}

std::vector<std::string> missingPlaces(const SystemConfig& c) {
  std::vector<std::string> out;
  const struct {
    const char* keyword;
    const PathText& dir;
  } dirs[] = {{"NetmailDir", c.netmailDir},
              {"NodelistDir", c.nodelistDir},
              {"RecMailDir", c.recMailDir},
              {"BadMailDir", c.badMailDir}};
  for (const auto& d : dirs) {
    std::string_view text = d.dir.view();
    // An empty text is a directory that isn't configured, so nothing is missing. One that velmor
    // expands at start-up is passed over because its final path isn't known here.
    if (text.empty() || expandedAtStartUp(text)) continue;
    const std::string host = resolvePath(text);
    if (!dirExists(host))
      out.push_back(std::string(d.keyword) + " " + std::string(text) +
                    ": no such directory here" + hostNote(text, host));
  }
  std::string_view listDir = c.nodelistDir.view();
  // Nodelists are looked for only when their directory is configured, needs no expansion and
  // exists; otherwise each of them would be reported for the same cause.
  if (listDir.empty() || expandedAtStartUp(listDir)) return out;
  const std::string host = resolvePath(listDir);
  if (!dirExists(host)) return out;  // said above
  for (int i = 0; i < c.nodelistCount; ++i) {
    std::string_view name = c.nodelists[i].name.view();
    const bool pattern = name.size() >= 3 && name.substr(name.size() - 3) == "???";
    if (pattern ? numberedNodelistExists(host, name)
                : fileExists(resolveCase(host + "/" + std::string(name))))
      continue;
    out.push_back("Nodelist " + std::string(name) + ": " +
                  (pattern ? "no numbered file of that name" : "no such file") + " in " +
                  host + hostNote(listDir, host));
  }
  return out;
}
