// SPDX-License-Identifier: GPL-2.0-or-later
// fuzz_seeds OUT [NODELIST...]: writes seed inputs for every fuzz target into
// OUT/<target>/, built like the unit tests build theirs: a message of every kind the
// pipeline treats (in each system variant), nodelists and their compiled indexes,
// configuration records with each command line and environment, reminder files,
// user bases and templates. The nodelists named on the command line are compiled
// into index seeds too; fuzz/make_seeds.sh adds the fixtures and real data as they are.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/system.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/reminder_builder.h"
#include "tests/testutil/user_base_builder.h"

namespace {

using namespace fuzz;

// Builds byte strings in memory and writes each as a file of its own, named after what is special
// about it. main() sets the output directory first, then calls one function per group of targets,
// and these hand their bytes to seed(). seed() is the one place that writes and counts, and it
// ends the program when a file can't be written. Names must differ within a target, since a second
// seed of the same name would replace the first.
std::string out;
int written = 0;

// The result of mkdir() is ignored because the directory exists from a target's second seed on; if
// it could not be made, opening the file fails and the check below reports it.
void seed(const std::string& target, const std::string& name, const std::string& bytes) {
  std::string dir = out + "/" + target;
  ::mkdir(dir.c_str(), 0755);
  // Binary mode, so that line ends and control bytes reach the file unchanged.
  std::ofstream f(dir + "/" + name, std::ios::binary);
  f << bytes;
  if (!f) {
    std::fprintf(stderr, "fuzz_seeds: can't write %s/%s\n", dir.c_str(), name.c_str());
    std::exit(1);
  }
  ++written;
}

void messages() {
  struct Kind {
    const char* name;
    // Kept as a builder, not as finished bytes, so that the loop below can still set the variant
    // before the file is put together.
    MsgFileBuilder header;
    std::string body;
  };
  const std::string hi = "Hi\r\x01Via 2:246/1020 @19910105.100000 Mailer\r";
  // The names become parts of file names, so they must be unique and free of slashes. Strings of
  // 36 and 72 characters fill the name and subject fields of a stored message, leaving no room for
  // a closing NUL.
  std::vector<Kind> kinds = {
      {"to-sysop", hansToSysop(), hi},
      {"received", hansToSysop().attribute(0x0004), hi},
      {"sent-by-sysop",
       hansToSysop().from("Test Sysop").to("Hans Muster").attribute(0x0008), hi},
      {"file-request", hansToSysop().subject("FILES.ZIP").attribute(0x0800), ""},
      {"local-file-request", hansToSysop().attribute(0x0900), ""},
      {"transit",
       hansToSysop()
           .to("Eva Weber")
           .route(246, 1020, 240, 5)
           .attribute(0x0032)
           .kludge("INTL 2:240/5 2:246/1020")
           .kludge("MSGID: 2:246/1020 12345678"),
       hi},
      {"orphan", hansToSysop().to("Eva Weber").route(246, 1020, 240, 5).attribute(0x0060),
       hi},
      {"echomail", hansToSysop(), "AREA:FIDO_SYSOP\r" + hi},
      {"alias", hansToSysop().to("The Webmaster"), hi},
      {"areafix", hansToSysop().to("AreaFix").subject("secret"), "%LIST\r"},
      {"areafix-alt", hansToSysop().to("Robbie"), "%LIST\r"},
      {"raid", hansToSysop().to("Raid"), "+FIDO\r"},
      {"tick", hansToSysop().to("Tick Tack"), "+FIDO\r"},
      {"unlisted-origin", hansToSysop().route(39999, 1, 2448, 400), hi},
      {"unlisted-dest", hansToSysop().to("Eva Weber").route(246, 1020, 39998, 2), hi},
      {"both-unlisted", hansToSysop().route(999, 1, 998, 2), hi},
      {"to-point-4d", hansToSysop().to("Carol Point").kludge("TOPT 2"), hi},
      {"to-pointnet", hansToSysop().to("Bob Point").route(246, 1020, 32448, 1), hi},
      {"from-point",
       hansToSysop()
           .from("Bob Point")
           .to("Eva Weber")
           .route(2448, 400, 240, 5)
           .kludge("FMPT 1"),
       hi},
      {"from-pointnet",
       hansToSysop().from("Bob Point").to("Eva Weber").route(32448, 1, 240, 5), hi},
      {"vavuraza", hansToSysop().kludge("TOPT 1"), hi},
      {"file-attach", hansToSysop().subject("/tmp/FILE.ZIP").attribute(0x0010), hi},
      {"other-zone",
       hansToSysop()
           .to("Eva Weber")
           .route(246, 1020, 998, 2)
           .kludge("INTL 3:998/2 2:246/1020"),
       hi},
      {"aka-zone",
       hansToSysop()
           .to("Fsx User")
           .route(246, 1020, 1, 999)
           .kludge("INTL 21:1/999 2:246/1020"),
       hi},
      {"highwater", MsgFileBuilder().from("Tosser").to("All").subject("high water mark"),
       ""},
      {"handled", hansToSysop().trackFlags(0x0001), hi},
      {"marks-all", hansToSysop().trackFlags(0x002F).attribute(0x0020), hi},
      {"subject-full", hansToSysop().subject(std::string(72, 'S')), hi},
      {"names-without-nul",
       hansToSysop()
           .from(std::string(36, 'F'))
           .to(std::string(36, 'T'))
           .subject(std::string(72, 'S')),
       hi},
      {"lf-lines", hansToSysop(), "Line one\nLine two\n\x01PID: Other 1\n"},
      {"own-pointnet-unlisted", hansToSysop().route(246, 1020, 32448, 77), hi},
  };
  // Each kind is written once per variant, so a new kind adds kVariants files: "to-sysop-v0",
  // "to-sysop-v1" and so on.
  for (int v = 0; v < kVariants; ++v) {
    for (Kind& k : kinds) {
      // A copy, because timesRead() changes the builder it is called on and the kind is used again
      // for the next variant.
      MsgFileBuilder b = k.header;
      b.timesRead(uint16_t(v));  // the variant the pipeline target takes
      seed("pipeline", std::string(k.name) + "-v" + std::to_string(v), b.file(k.body));
    }
  }
  // The sizes at the edges of what a run takes.
  std::string header = hansToSysop().bytes;
  // One byte short of a whole header; the next two seeds are the header alone and the header with
  // an empty text.
  seed("pipeline", "size-189", header.substr(0, 189));
  seed("pipeline", "size-190", header);
  // The NUL is added as a character; as a string literal it would add nothing.
  seed("pipeline", "size-191", header + '\0');
  // The text is sized from the total: 190 header bytes, 31808 letters and the closing NUL make
  // 31999. The next seed has one letter more.
  seed("pipeline", "size-31999", header + std::string(31999 - 190 - 1, 'x') + '\0');
  seed("pipeline", "size-32000", header + std::string(32000 - 190 - 1, 'x') + '\0');
  // A line is 47 bytes with its carriage return, so the loop stops after 675 lines at 31725 bytes.
  // With the 190 bytes of header that is 31915, which leaves 85 bytes to 32000 for whatever gets
  // added to the message.
  std::string lines;
  while (lines.size() < 31700)
    lines += "A quite long line of text to fill the message.\r";
  seed("pipeline", "size-near-limit",
       hansToSysop().to("Eva Weber").route(246, 1020, 39998, 2).file(lines));
}

void nodelists(const std::vector<std::string>& files, const std::string& config) {
  // Apart from the first, each list has its own oddity: no zone line, a single kind of line end,
  // lines of hundreds of characters, a zone after a Ctrl-Z, or numbers at and beyond the 16-bit
  // range such as 65535, 65536 and -1.
  std::vector<std::pair<std::string, std::string>> lists = {
      {"system", systemNodelist()},
      {"regional",
       "Region,24,R24,Here,Sysop,-Unpublished-,300\r\n,1,N,H,S,-,300\r\n"
       "Host,246,N246,H,S,-,300\r\n,1020,N,H,S,-,300\r\nPvt,7,P,H,S,-,300\r\n"},
      {"cr-only", "Zone,2,Z,H,S,-,300\rHost,2448,N,H,S,-,300\r,400,N,H,S,-,300\r"},
      {"lf-only", "Zone,1,Z,H,S,-,300\nHost,100,N,H,S,-,300\nHub,7,N,H,S,-,300\n,8,N\n"},
      {"long-line", "Zone,2,Z,H,S,-,300\r\n" + std::string(400, ',') + "\r\n,5," +
                        std::string(300, 'x') + "\r\n"},
      {"ctrl-z", "Zone,2,Z\r\nHost,5,N\r\n,1,N\r\n\x1AZone,3,Z\r\n"},
      {"numbers",
       "Zone,65535,Z\r\nHost,0,N\r\n,65536,N\r\n,-1,N\r\nHold,3,N\r\nDown,4\r\n"},
      {"empty", ""},
  };
  for (auto& [name, text] : lists) seed("nodelist", name, text);
  // The same texts once more in compiled form, so that the index target starts from indexes with
  // the same oddities.
  for (auto& [name, text] : lists)
    seed("index", name + ".idx", compiledIndex(text, config));
  for (const std::string& path : files) {
    std::ifstream f(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)),
                     std::istreambuf_iterator<char>());
    // For a name without a slash rfind() gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    std::string base = path.substr(path.rfind('/') + 1);
    seed("index", base + ".idx", compiledIndex(text, config));
  }
}

void configs(const std::string& sys) {
  // The path fields' length bytes pick the place (1: the right one); 0 and 1 pick
  // the command line and the environment.
  const int paths[] = {428, 469, 510, 551, 592, 674};
  // The offsets above lie 41 apart, a length byte and 40 characters, except that 633 is not among
  // them. They must follow the layout of the record, or the loops below overwrite other fields.
  for (int v = 0; v < kVariants; ++v) {
    std::string rec = configRecord(pickVariant(v).configText, sys);
    for (int cmd = 0; cmd < 16; ++cmd) {
      std::string r = rec;
      // All paths get the right place here, so that these seeds differ only in command line,
      // environment and variant.
      for (int off : paths) r[size_t(off)] = 1;
      r[0] = char(cmd);
      // Adding the variant shifts the pairing, so a command line meets another environment in the
      // next variant: command 5 gets environment 5 in variant 0 and environment 0 in variant 1.
      r[1] = char((cmd + v) % 6);
      seed("config", "v" + std::to_string(v) + "-cmd" + std::to_string(cmd), r);
    }
    // All path fields get the same pick at once, and bytes 0 and 1 stay as the record has them.
    for (int pick = 0; pick < 8; ++pick) {
      std::string r = rec;
      for (int off : paths) r[size_t(off)] = char(pick);
      seed("config", "v" + std::to_string(v) + "-places" + std::to_string(pick), r);
    }
  }
  // 700 bytes end inside the last of the path fields, which runs from 674 to 714, so its length
  // byte is there but not all of its characters.
  seed("config", "short", configRecord(pickVariant(0).configText, sys).substr(0, 700));
  seed("config", "empty", "");
}

void reminders() {
  // Besides ordinary reminders, the list has dates that don't exist, such as 31 February and month
  // 13, a template name that climbs out of its directory, and files that end in a piece of 41 or
  // 42 bytes after a whole record.
  std::vector<std::pair<std::string, std::string>> files = {
      {"birthday", birthdayReminder().bytes},
      {"weekly", ReminderBytes()
                     .date(1, 6, 91)
                     .repeat(2)
                     .to("Weekly Joe")
                     .subject("Week")
                     .address(1, 100, 7, 3)
                     .templ("WEEKLY.TXT")
                     .crash()
                     .immediate()
                     .active()
                     .bytes},
      {"monthly-freq", ReminderBytes()
                           .date(15, 1, 90)
                           .repeat(4)
                           .to("Files")
                           .subject("NEWFILES")
                           .address(21, 1, 999)
                           .fileRequest()
                           .active()
                           .bytes},
      {"once", ReminderBytes()
                   .date(15, 6, 91)
                   .to("Once")
                   .subject("Today")
                   .address(2, 2448, 2)
                   .templ("LONG.TXT")
                   .active()
                   .bytes},
      {"inactive-and-odd", birthdayReminder().active(0).bytes +
                               ReminderBytes()
                                   .date(31, 2, 91)
                                   .repeat(7)
                                   .to("Feb")
                                   .templ("../VELMOR.SYS")
                                   .active()
                                   .bytes +
                               ReminderBytes()
                                   .date(-1, 13, 200)
                                   .repeat(2)
                                   .to(std::string(25, 'N'))
                                   .subject(std::string(25, 'S'))
                                   .templ("EMPTY.TXT")
                                   .active(2)
                                   .bytes},
      {"partial-42", birthdayReminder().bytes + std::string(42, 'p')},
      {"partial-41", birthdayReminder().bytes + std::string(41, 'p')},
  };
  std::string many;
  // Makes 510 records, nine over the 501 in the seed's name. Byte 83 is 1 in every third record,
  // from the first on, and 0 in the others, which gives 170 with a 1.
  for (int i = 0; i < 510; ++i) many += birthdayReminder().u8(83, i % 3 == 0).bytes;
  files.push_back({"more-than-501", many});
  // Of the two seeds of a file one has an even and one an odd size, whatever the length of the
  // records, so the same reminders are tried under both variants.
  for (size_t i = 0; i < files.size(); ++i) {
    seed("remind", files[i].first, files[i].second);
    seed("remind", files[i].first + "-german", files[i].second + "x");  // odd: variant 1
  }
}

void users() {
  // Joins the parts of one input, and splitParts() cuts at the same marker. The order of the parts
  // carries their meaning, so an empty part must keep its marker when another part follows it.
  const std::string m(kPartMarker);
  // The last numbers 0, 1 and 2 match the three extension records below; the 9 has no record
  // there, as the name of that user says.
  std::string base =
      UserBytes("Hans Meier", 20, 0).bytes + UserBytes("Eva Low", 5, 1).bytes +
      UserBytes("Old Timer", 50, 2).bytes + UserBytes("No Extension", 50, 9).bytes;
  std::string ext = UserExtensionBytes("03-01-91", "06-15-60").bytes +
                    UserExtensionBytes("04-01-91", "1-2-70").bytes +
                    UserExtensionBytes("12-01-90", "07-07-44").bytes;
  std::string cfg = "10\r\nHappy Birthday\r\nBDAY.TXT\r\n2\r\n2448\r\n400\r\n";
  // Ends in a marker and an empty fourth part, while "no-remind" below stops after the third part
  // without a marker.
  seed("converter", "with-settings", cfg + m + base + m + ext + m + "");
  // The first part is empty, and the answers come as a fifth part instead, one to a line.
  seed("converter", "asked",
       "" + m + base + m + ext + m + std::string(100, '\0') + m +
           "5\nSubject\nT.TXT\n2\n2448\n1\n");
  seed("converter", "no-remind", cfg + m + base + m + ext);
  // Goes to the limits of the fields: 300-character lines, the largest 16-bit number, four stray
  // bytes after the user record, and dates that are out of range or not numbers at all.
  seed("converter", "long-texts",
       std::string(300, '7') + "\n" + std::string(300, 's') + "\n" +
           std::string(300, 't') + "\n1\n2\n3\n" + m +
           UserBytes(std::string(35, 'N'), 65535, 0).bytes + "tail" + m +
           UserExtensionBytes("99-99-99", "ab-cd-ef").bytes + m +
           ReminderBytes().date(1, 1, 1).to("Kept").active().bytes);
}

void templates() {
  // A name of four words, so that the first name, the last name and the whole name all differ.
  MsgFileBuilder b = hansToSysop().to("Anna Lena Maria Empfaenger").subject("Treffen");
  // The bars show in the output where one value ends and the next begins. The seed below also puts
  // two copies side by side without a bar between them.
  const std::string all =
      "%NODE%|%SYSOP%|%TIME%|%DATE%|%MYNAME%|%FIRSTNAME%|%LASTNAME%|%SUBJECT%";
  seed("templates", "all", b.bytes + all + "\r\n" + all + all + "\r\n");
  // Mixes the line ends: CR LF, an empty line, CR alone, LF alone, CR CR LF, and a Ctrl-Z with
  // text behind it. The literal is split after \x1A because the "a" of "after" is a hex digit and
  // would become part of the escape.
  seed("templates", "endings",
       b.bytes +
           "a\r\n\r\nb\rc\nd\r\r\ne\x1A"
           "after\r\n");
  // The placeholders start after 250 fixed characters, so their values go in far along the line;
  // the last line has no line end.
  seed("templates", "long",
       b.bytes + std::string(250, 'x') + "%SUBJECT%%NODE%\r\n" + std::string(300, 'y') +
           "\n%LASTNAME%%LASTNAME%");
  seed("templates", "no-nul-names",
       MsgFileBuilder()
               .from(std::string(36, 'F'))
               .to("Otto " + std::string(31, 'y'))
               .subject(std::string(72, 's'))
               .bytes +
           "[%MYNAME%][%FIRSTNAME%][%LASTNAME%][%SUBJECT%]");
  // The fields hold old text behind the NUL, which must not show up in the output. The lengths
  // count that NUL: 3 + 1 + 9 = 13 for the names and 5 + 1 + 3 = 9 for the subject. Without them
  // the strings would end at the NUL.
  seed("templates", "stale-bytes",
       MsgFileBuilder()
               .from(std::string("Joe\0 Old Name", 13))
               .to(std::string("Ute\0 Old Name", 13))
               .subject(std::string("Hallo\0alt", 9))
               .bytes +
           "[%MYNAME%][%FIRSTNAME%][%LASTNAME%][%SUBJECT%]");
  // Just the message header, with no template text after it.
  seed("templates", "empty", b.bytes);
}

}  // namespace

// Returns 2 for a missing argument; a seed that can't be written ends the program with 1 from
// within seed().
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fuzz_seeds OUT [NODELIST...]\n");
    return 2;
  }
  // Must be set before the first group runs, because seed() builds its paths from it. mkdir()
  // makes only the last component, so the parent directory has to exist.
  out = argv[1];
  ::mkdir(out.c_str(), 0755);
  // The records name the places of a sandbox; a made-up one does for seeds, as the
  // configuration target puts its own places in.
  const std::string sys = "/dev/shm/vfz-seeds/s";
  messages();
  // With no nodelist named, argv + 2 equals argv + argc and the list is empty, so only the
  // built-in lists are written.
  nodelists(std::vector<std::string>(argv + 2, argv + argc),
            configRecord(pickVariant(0).configText, sys));
  configs(sys);
  reminders();
  users();
  templates();
  std::printf("fuzz_seeds: %d seeds in %s\n", written, out.c_str());
  return 0;
}
