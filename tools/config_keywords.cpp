// SPDX-License-Identifier: GPL-2.0-or-later
// The keyword table of the configuration text.
#include "tools/config_keywords.h"

#include <type_traits>

namespace {

using SC = SystemConfig;

// Builds the table that ties the keywords of the configuration text to their places in the record:
// an offset, a kind that tells the value's form, help text and, for a single value, the member of
// SystemConfig that holds it. The shorter define serves headings, the main address and the
// repeating tables; the template serves single values and sets the member pointer that fits the
// field's type. kKeywords lists the entries under their headings, kKeywordCount gives their
// number, and tableCapacity tells how many values a kind has room for. The code only describes
// settings; it reads and writes no record.
Keyword define(const char* name, int offset, Kind kind, const char* help) {
  // The member pointers left out of the braces keep their defaults, so an entry made here names no
  // field. The address needs this because it consists of four numbers, and a table such as Point
  // because one line fills several fields of an element. Code using these entries has to go by the
  // kind.
  return Keyword{name, offset, kind, help};
}
// T is deduced from the member passed last, so the pointer that gets set follows from the field's
// declared type, not from the kind. Nothing here compares the two: when a field grows from uint8_t
// to uint16_t, u16 is set instead of u8 without further work, but a Kind::Byte beside it has to be
// changed by hand.
template <typename T>
Keyword define(const char* name, int offset, Kind kind, const char* help, T SC::*field) {
  Keyword k{name, offset, kind, help};
  // A plain if would not compile, because the assignment would be checked for each T and a pointer
  // to a uint16_t member doesn't convert to one to a uint8_t member. At most one of these lines
  // remains for a given T. A field of another type would compile but set no pointer, so it needs
  // its own slot in Keyword and a line here.
  if constexpr (std::is_same_v<T, uint8_t>) k.u8 = field;
  if constexpr (std::is_same_v<T, uint16_t>) k.u16 = field;
  if constexpr (std::is_same_v<T, int16_t>) k.s16 = field;
  if constexpr (std::is_same_v<T, PathText>) k.path = field;
  // The capacity is part of the type, so texts of 35 and of 20 characters need a slot each. A
  // field declared FixedText<40> would match neither line.
  if constexpr (std::is_same_v<T, FixedText<35>>) k.name35 = field;
  if constexpr (std::is_same_v<T, FixedText<20>>) k.name20 = field;
  return k;
}

}  // namespace

// Entries are grouped by subject, not by offset: PointNet at 842 stands before NetmailDir at 428.
// An entry with empty help, such as SparePath2, relies on the help above it, so the two must stay
// together. Offset and member are given separately and have to mean the same field. Neighbours
// help to check a new offset: the texts from 428 to 715 lie 41 bytes apart, room for 40 characters
// and one byte more, and the words at 842, 844 and 846 two bytes. The offset 0 of a heading is
// only a filler.
const Keyword kKeywords[] = {
    define("The system", 0, Kind::Heading, ""),
    define(
        "SysopName", 4, Kind::Text,
        "The sysop's name (up to 35 characters). Received and sent mail is known by it,\n"
        "mail to an alias is readdressed to it, generated messages are sent from it.",
        &SC::sysopName),
    define(
        "Alias", 40, Kind::Aliases,
        "Alias NAME [ON ON]: another name under which mail for the sysop arrives (up to\n"
        "35 characters, at most 10 aliases). It is applied only when both switches are\n"
        "on; they default to yes yes. It counts wherever it occurs inside a to-name, so\n"
        "a common word (Sysop) or a part of SysopName catches more mail than meant."),
    define(
        "Address", 420, Kind::Address,
        "The main address, zone:net/node.point. A point number other than 0 makes this\n"
        "system a point. Its domain goes on the Domain line."),
    define("Domain", 633, Kind::Text,
           "Domain of the main address, shown after it with \"@\"; empty: none.",
           &SC::domain),
    define("PointNet", 842, Kind::Word,
           "Point net (fakenet) of the main address; 0: taken from the environment\n"
           "variable POINTNET when it is set.",
           &SC::mainPointNet),

    define("Directories and files", 0, Kind::Heading,
           "Paths of up to 40 characters, Unix or DOS form: a drive X: is the directory\n"
           "named by the environment variable VELMOR_DRIVE_X, and the first %NAME% in a\n"
           "path is replaced by that environment variable when velmor starts."),
    define("NetmailDir", 428, Kind::Text,
           "The netmail area that is scanned; it holds VELMOR.TIM and LASTREAD. The\n"
           "command-line switch -m replaces it.",
           &SC::netmailDir),
    define("NodelistDir", 469, Kind::Text,
           "Holds the nodelists and the compiled index VELMOR.IDX. The switch -n\n"
           "replaces it.",
           &SC::nodelistDir),
    define(
        "SystemDir", 510, Kind::Text,
        "Holds VELMOR.LNG, the template files, REMIND.SYS and the default log; empty:\n"
        "the program's own directory (VELMOR, or the directory of the executable).",
        &SC::systemDir),
    define("RecMailDir", 551, Kind::Text,
           "Received and sent mail of the sysop is moved here; empty: none.",
           &SC::recMailDir),
    define("BadMailDir", 674, Kind::Text,
           "Mail with an unlisted address is moved or copied here; empty: none.",
           &SC::badMailDir),
    define("LogFile", 592, Kind::Text,
           "The log; empty: VELMOR.LOG in the system directory.", &SC::logPath),
    define("SparePath1", 715, Kind::Text,
           "Spare paths, expanded at start-up and not otherwise used.", &SC::sparePath1),
    define("SparePath2", 2778, Kind::Text, "", &SC::sparePath2),
    define("SparePath3", 2819, Kind::Text, "", &SC::sparePath3),

    define("Transit mail", 0, Kind::Heading, ""),
    define("TransitClearCrash", 756, Kind::Flag,
           "Transit mail loses its Crash bit (options line \"Crash\").",
           &SC::transitClearCrash),
    define("TransitClearFileAttach", 759, Kind::Flag,
           "Transit mail loses its FileAttached bit.", &SC::transitClearFileAttach),
    define("TransitSetPrivate", 760, Kind::Flag, "Transit mail gets the Private bit.",
           &SC::transitSetPrivate),
    define("ClearInTransit", 757, Kind::Flag,
           "Rewritten messages lose the InTransit bit (options line \"Tran\").",
           &SC::clearInTransit),
    define("ClearOrphan", 758, Kind::Flag, "Rewritten messages lose the Orphan bit.",
           &SC::clearOrphan),
    define("DeleteFileRequests", 770, Kind::Flag,
           "File requests that did not start here are deleted.", &SC::deleteFileRequests),
    define("NoVia", 778, Kind::Flag, "Tracked mail gets no Via line.", &SC::noVia),
    define("StripImm", 769, Kind::Flag,
           "Tracking strips IMM from the FLAGS line of mail that did not start here, in\n"
           "the FrontDoor or D'Bridge environment (options line \"Flags\").",
           &SC::stripImm),
    define(
        "MultiNet", 780, Kind::Flag,
        "Generated messages answer from, and Via lines name, the AKA that matches the\n"
        "nets of the message (options line \"MNetW\").",
        &SC::multiNet),

    define("Unlisted and returned mail", 0, Kind::Heading, ""),
    define("MoveBadDestination", 766, Kind::Flag,
           "Mail to an unlisted destination is moved to BadMail after it was returned\n"
           "(options line \"Dest\").",
           &SC::moveBadDest),
    define("MoveBadOrigin", 767, Kind::Flag,
           "Mail from an unlisted origin is moved to BadMail after the warning (options\n"
           "line \"Org\").",
           &SC::moveBadOrigin),
    define(
        "CopyBadMail", 784, Kind::Flag,
        "A message with an unlisted address is copied to BadMail before it is returned\n"
        "or deleted.",
        &SC::copyBadMail),
    define("EchomailCheck", 773, Kind::Flag,
           "Echomail that arrived as netmail is returned (options line \"NoEcho\").",
           &SC::echomailCheck),
    define("IgnoreOtherZones", 785, Kind::Flag,
           "An address whose INTL line names another zone than the own one is not taken\n"
           "as unlisted.",
           &SC::ignoreOtherZones),
    define("ZoneAwareLookup", 829, Kind::Flag,
           "Addresses without INTL are looked up in the own zone as well as by net and\n"
           "node.",
           &SC::zoneAwareLookup),
    define(
        "OwnPointNets", 800, Kind::Flag,
        "Mail to an unlisted destination in one of the own point nets is readdressed to\n"
        "the own node instead of returned.",
        &SC::ownPointNets),
    define(
        "TimeZone", 790, Kind::Signed,
        "Value of the time-zone line of generated messages; 99: none (the environment\n"
        "variable TZ is used when it is set).",
        &SC::timeZone),

    define("The sysop's own mail", 0, Kind::Heading, ""),
    define("HandleReceivedMail", 781, Kind::Flag, "Received mail is moved or deleted.",
           &SC::handleReceivedMail),
    define("KeepReceivedMail", 768, Kind::Flag,
           "Received mail for the sysop is moved to RecMail instead of deleted.",
           &SC::keepReceivedMail),
    define("KeepSentMail", 792, Kind::Flag,
           "Sent mail from the sysop is moved to RecMail.", &SC::keepSentMail),
    define("DeleteSentMail", 782, Kind::Flag,
           "Sent mail that is not moved is deleted: every message with the Sent bit. A\n"
           "tosser such as crashmail sets it on all the mail it tosses, so beside one\n"
           "this deletes all tossed mail, transit mail included.",
           &SC::deleteSentMail),

    define("Points", 0, Kind::Heading, ""),
    define(
        "PointRemapping", 764, Kind::Flag,
        "Mail is remapped to and from the points; the switch -r turns it round for one\n"
        "run (options line \"NORMP\" when off).",
        &SC::pointRemapping),
    define("RemapByName", 787, Kind::Flag,
           "Mail to the own node may be remapped to the point whose name is in the to\n"
           "field.",
           &SC::remapByName),
    define("NameFromPointAlways", 786, Kind::Flag,
           "Mail from points is recognised by name for every message, not only for\n"
           "origins in the point-check net.",
           &SC::nameFromPointAlways),
    define(
        "PointCheckNet", 846, Kind::Word,
        "Mail to this net is remapped to points like mail to an own node, mail from it\n"
        "is recognised by name; 0: none.",
        &SC::pointCheckNet),
    define("VavurazaPoint", 844, Kind::Word,
           "Mail to the own node with this TOPT point number stays at the own node as a\n"
           "private message; 0: none.",
           &SC::vavurazaNumber),
    define(
        "Point", 1278, Kind::Points,
        "Point NAME POINTNET NUMBER [4D [REMAP]]: one of the system's points (at most "
        "50;\n"
        "name up to 23 characters). POINTNET is the main point net or an AKA's; 4D: the\n"
        "point takes mail in 4D form (own node plus TOPT), default no; REMAP: it takes\n"
        "part in remapping by name and from points, default yes."),

    define("Further addresses", 0, Kind::Heading, ""),
    define("Aka", 1018, Kind::Akas,
           "Aka ZONE:NET/NODE.POINT[@DOMAIN] [POINTNET [ACTIVE]]: a further own address "
           "(at\n"
           "most 10; domain up to 13 characters). POINTNET: its point net, default 0;\n"
           "ACTIVE: used for answering and for remapping from points, default yes."),

    define("The nodelist", 0, Kind::Heading, ""),
    define(
        "Nodelist", 868, Kind::Nodelists,
        "Nodelist NAME [ZONE]: a nodelist file in the nodelist directory (at most 10;\n"
        "up to 12 characters). A name ending in \"???\" takes the file with the highest\n"
        "number there. ZONE holds until the file's first Zone line; 0: the own zone.\n"
        "A \"???\" name that finds no numbered file stops velmor with error 18\n"
        "(\"Can't find any valid Nodelist !\" in VELMOR.ERR). A plain name is read as\n"
        "named. When any of the files is missing, can't be read or holds more than\n"
        "64 MB, none is compiled, and velmor says why on the console, on standard\n"
        "error and in the log: the old VELMOR.IDX stays in use; without one velmor\n"
        "stops with error 19."),
    define("CompilePrivateNodes", 774, Kind::Flag, "Nodelist lines \"Pvt\" are compiled.",
           &SC::compilePrivateNodes),
    define("CompileHeldNodes", 775, Kind::Flag, "Nodelist lines \"Hold\" are compiled.",
           &SC::compileHeldNodes),
    define("ListedNode", 2862, Kind::ListedNodes,
           "ListedNode ZONE:NET/NODE: an address that counts as listed (at most 100)."),

    define("Robots and exit codes", 0, Kind::Heading, ""),
    define("AreaFixExitCode", 840, Kind::Byte,
           "Exit code after AreaFix mail was seen; 0: no such exit.",
           &SC::areaFixExitCode),
    define("RaidExitCode", 841, Kind::Byte,
           "Exit code after Raid or Tick mail was seen; 0: no such exit.",
           &SC::raidExitCode),
    define("AreaFixAltName", 3462, Kind::Text,
           "A second name that marks AreaFix mail (up to 20 characters); empty:\n"
           "\"Quillfeder\".",
           &SC::areaFixAltName),
    define("AreaFixCrLf", 765, Kind::Flag,
           "AreaFix mail is rewritten with CR LF line ends in the FrontDoor environment.",
           &SC::areaFixLineEnds),

    define("Language and colours", 0, Kind::Heading, ""),
    define(
        "GermanTexts", 762, Kind::Flag,
        "Generated messages, header labels and weekday names in German; the switch -G\n"
        "sets it for one run.",
        &SC::germanTexts),
    define(
        "LanguageMarker", 761, Kind::Byte,
        "Language markers (0 to 255); 0 shows \"GER\" on the options line. The switch\n"
        "-G sets both to 0.",
        &SC::languageMarker),
    define("SecondLanguageMarker", 763, Kind::Byte, "", &SC::secondLanguageMarker),
    define("NormalColour", 836, Kind::Colour,
           "Console colours: text colour + 16 * background (0 black, 1 blue, 2 green,\n"
           "3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8 to 15 the bright ones;\n"
           "0x1E is yellow on blue). 0: light grey, white, cyan and yellow on black.",
           &SC::normalColour),
    define("HighlightColour", 837, Kind::Colour, "", &SC::highlightColour),
    define("ThirdColour", 838, Kind::Colour, "", &SC::thirdColour),
    define("WarningColour", 839, Kind::Colour, "", &SC::warningColour),
};

// Headings are counted too, so a loop that wants settings has to skip them. sizeof works because
// the complete array is in sight; with only a declaration without a bound it would not compile.
// The division uses no element's value, so the count is constant even if the table is filled at
// program start.
const int kKeywordCount = int(sizeof kKeywords / sizeof kKeywords[0]);

// The result is the room in the record, not the number of entries in use.
int tableCapacity(Kind kind) {
  switch (kind) {
    // Alias starts at offset 40 and the main address at 420, which leaves 380 bytes, or 38 for
    // each of the 10 aliases named in the help. A higher limit would run into the address, and the
    // help text states the number separately.
    case Kind::Aliases:
      return kMaxAliases;
    // From 868 to the first Aka at 1018 there are 150 bytes, at most 15 for each of 10 files.
    case Kind::Nodelists:
      return kMaxNodelists;
    // This covers the further addresses only; the main one has its own kind and falls under the
    // default.
    case Kind::Akas:
      return kMaxAkas;
    // The points have the 1500 bytes from 1278 up to SparePath2 at 2778, which is 30 for each of
    // 50.
    case Kind::Points:
      return kMaxPoints;
    // The 600 bytes from 2862 to AreaFixAltName at 3462 give each of 100 addresses six: two each
    // for zone, net and node.
    case Kind::ListedNodes:
      return kMaxExtraNodes;
    // Single values end here, and so do headings, although they hold none. A new repeating kind
    // needs a case of its own: without one it would count as a single value, and because of this
    // default the compiler's usual warning about an unhandled enumerator stays silent.
    default:
      return 1;
  }
}
