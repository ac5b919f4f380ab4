// SPDX-License-Identifier: GPL-2.0-or-later
// Templates: the substitution of one line, and template files copied into a rewrite.
#include "generate/templates.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "msgstore/header.h"
#include "msgstore/message_file.h"
#include "platform/files.h"
#include "platform/io_fault.h"
#include "platform/paths.h"
#include "tests/testutil/message_builder.h"
#include "tests/testutil/step_fixtures.h"

namespace {

using namespace std::string_literals;

// A run whose saved header holds the given name and subject bytes (each written from
// the start of its field, the rest of the field zero), and whose rewrite stream is
// open, at 13:38 on 5 January 1991.
struct TemplateRun {
  TempDir dir;
  TestRun t;
  StepRun& run = t.run;
  MessageWork& work = t.work;
  TemplateRun() {
    InitialiseRun(run);
    run.state.systemDir = dir.path();
    run.texts.own.addressText = "2:2448/400.0";
    run.texts.own.domainText = "@fidonet";
    run.config.sysopName = "Erika Mustermann";
    save("Hans Sender", "Anna Lena Maria Empfaenger", "Treffen am Montag");
    run.msg.rewriteOpen = true;
  }
  void save(std::string_view from, std::string_view to, std::string_view subject) {
    MsgFileBuilder b;
    b.from(from).to(to).subject(subject);
    run.msg.savedHeader = decodeHeader(reinterpret_cast<const uint8_t*>(b.bytes.data()));
  }
  std::string written() const { return run.msg.rewriting; }
};

TEST(SubstituteTemplateLine, Cases) {
  struct Case {
    const char* name;
    std::string from, to, subject;  // bytes from the start of each field
    std::string line, out;
  };
  const std::string kFrom = "Hans Sender", kTo = "Anna Lena Maria Empfaenger",
                    kSubj = "Treffen am Montag";
  const std::string noNulTo(36, 'x');
  const std::string noNulToBlank = "Otto " + std::string(31, 'y');
  const Case cases[] = {
      {"all eight", kFrom, kTo, kSubj,
       "%NODE%|%SYSOP%|%TIME%|%DATE%|%MYNAME%|%FIRSTNAME%|%LASTNAME%|%SUBJECT%",
       "2:2448/400.0|Erika Mustermann|13:38|01/05/91|Hans|Anna|Lena Maria "
       "Empfaenger|Treffen am Montag"},
      {"once per line", kFrom, kTo, kSubj, "%NODE% %NODE%", "2:2448/400.0 %NODE%"},
      {"case matters", kFrom, kTo, kSubj, "%node% %Sysop% %DATE", "%node% %Sysop% %DATE"},
      {"no domain in %NODE%", kFrom, kTo, kSubj, "at %NODE%.", "at 2:2448/400.0."},
      {"one-word names", "Sysop", "Hans", kSubj, "[%MYNAME%][%FIRSTNAME%][%LASTNAME%]",
       "[][][Hans]"},
      {"empty names", "", "", "", "[%MYNAME%][%FIRSTNAME%][%LASTNAME%][%SUBJECT%]",
       "[][][][]"},
      {"to-name without NUL", kFrom, noNulToBlank, kSubj, "[%FIRSTNAME%][%LASTNAME%]",
       "[Otto][]"},
      {"to-name without NUL or blank", kFrom, noNulTo, kSubj, "[%FIRSTNAME%][%LASTNAME%]",
       "[][]"},
      {"subject without NUL", kFrom, kTo, std::string(70, 's'), "[%SUBJECT%]", "[]"},
      // Bytes after the NUL are left over from an older name; none of them reach the
      // line, so no NUL does either.
      {"stale blank after the NUL", "Joe\0 Old Name"s, "Ute\0 Old Name"s, kSubj,
       "[%MYNAME%][%FIRSTNAME%][%LASTNAME%]", "[][][Ute]"},
      {"stale bytes after the subject", kFrom, kTo, "Hallo\0alt"s, "[%SUBJECT%]",
       "[Hallo]"},
      // A value is searched by the variables after it, never by those before it.
      {"later variables see earlier values", kFrom, "%SUBJECT% x", "%NODE%",
       "%FIRSTNAME%", "%NODE%"},
  };
  for (const Case& c : cases) {
    TemplateRun r;
    r.save(c.from, c.to, c.subject);
    EXPECT_EQ(c.out, SubstituteTemplateLine(r.work, r.run.texts.own, c.line)) << c.name;
  }
}

TEST(SubstituteTemplateLine, LinesNeverGrowPast255) {
  TemplateRun r;
  r.run.config.sysopName = std::string(30, 'S');
  // 250 characters holding %SYSOP%: 243 + 30 = 273, of which the first 255 stay.
  std::string line = std::string(100, 'a') + "%SYSOP%" + std::string(143, 'b');
  ASSERT_EQ(250u, line.size());
  std::string out = SubstituteTemplateLine(r.work, r.run.texts.own, line);
  EXPECT_EQ(std::string(100, 'a') + std::string(30, 'S') + std::string(125, 'b'), out);
  // A longer line is cut before it is searched: a variable beyond 255 stays whole.
  std::string longLine = std::string(252, 'c') + "%NODE%xyz";
  EXPECT_EQ(std::string(252, 'c') + "%NO",
            SubstituteTemplateLine(r.work, r.run.texts.own, longLine));
}

TEST(CopyTemplateFile, MissingTemplateWritesNothing) {
  TemplateRun r;
  writeBytes(r.dir / "OTHER.WDT", "text\r\n");
  EXPECT_FALSE(CopyTemplateFile(r.work, r.run.texts.own, "VELMOR.WDT"));
  EXPECT_EQ("", r.written());
  // A directory of that name is no template; a name with a path is no plain name.
  makeDirs(r.dir / "VELMOR.ORG");
  makeDirs(r.dir / "sub");
  writeBytes(r.dir / "sub/T.WDT", "text\r\n");
  EXPECT_FALSE(CopyTemplateFile(r.work, r.run.texts.own, "VELMOR.ORG"));
  EXPECT_FALSE(CopyTemplateFile(r.work, r.run.texts.own, "sub/T.WDT"));
  EXPECT_FALSE(CopyTemplateFile(r.work, r.run.texts.own, "sub\\T.WDT"));
  EXPECT_FALSE(CopyTemplateFile(r.work, r.run.texts.own, ".."));
  EXPECT_FALSE(CopyTemplateFile(r.work, r.run.texts.own, ""));
  EXPECT_EQ("", r.written());
}

TEST(CopyTemplateFile, FileContents) {
  struct Case {
    const char* name;
    std::string file, out;
  };
  const std::string long300 = std::string(290, 'L') + "%NODE%tail";
  const Case cases[] = {
      {"empty file", "", "\r\n"},
      {"only ^Z", "\x1A", "\r\n"},
      {"CR LF", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"LF", "one\ntwo\n", "one\r\ntwo\r\n"},
      {"CR", "one\rtwo\r", "one\r\ntwo\r\n"},
      {"mixed, no last line end", "a\r\n\nb\rc", "a\r\n\r\nb\r\nc\r\n"},
      {"empty lines kept", "\r\n\r\n", "\r\n\r\n"},
      {"^Z ends the text", "kept\r\n\x1Alost\r\n", "kept\r\n"},
      {"substituted per line", "%NODE% %NODE%\r\n%NODE%\r\n",
       "2:2448/400.0 %NODE%\r\n2:2448/400.0\r\n"},
      {"each line cut to 255", long300 + "\r\nnext\r\n",
       std::string(255, 'L') + "\r\nnext\r\n"},
  };
  for (const Case& c : cases) {
    TemplateRun r;
    writeBytes(r.dir / "VELMOR.WDT", c.file);
    EXPECT_TRUE(CopyTemplateFile(r.work, r.run.texts.own, "VELMOR.WDT")) << c.name;
    EXPECT_EQ(c.out, r.written()) << c.name;
  }
}

// A run reads each template once: the hundredth bounce of a run neither looks a missing
// template up again nor reads a present one anew.
TEST(CopyTemplateFile, ReadOnceARun) {
  TemplateRun r;
  writeBytes(r.dir / "VELMOR.WDT", "first\r\n");
  EXPECT_TRUE(CopyTemplateFile(r.work, r.run.texts.own, "VELMOR.WDT"));
  EXPECT_FALSE(CopyTemplateFile(r.work, r.run.texts.own, "VELMOR.ORG"));
  const uint64_t listings = directoryListingCount();
  const uint64_t operations = fileOperationCount();
  writeBytes(r.dir / "VELMOR.WDT", "changed\r\n");
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(CopyTemplateFile(r.work, r.run.texts.own, "VELMOR.WDT"));
    EXPECT_FALSE(CopyTemplateFile(r.work, r.run.texts.own, "VELMOR.ORG"));
  }
  EXPECT_EQ(listings, directoryListingCount());
  EXPECT_EQ(operations, fileOperationCount());
  EXPECT_EQ("first\r\nfirst\r\nfirst\r\nfirst\r\n", r.written());
}

TEST(CopyTemplateFile, FoundIgnoringCaseInTheSystemDirectory) {
  TemplateRun r;
  writeBytes(r.dir / "velmor.org", "lower %SYSOP%\n");
  EXPECT_TRUE(CopyTemplateFile(r.work, r.run.texts.own, "VELMOR.ORG"));
  EXPECT_EQ("lower Erika Mustermann\r\n", r.written());

  // A system directory written as a DOS path on a mapped drive.
  TemplateRun d;
  setenv("VELMOR_DRIVE_Q", d.dir.path().c_str(), 1);
  makeDirs(d.dir / "Velmor");
  writeBytes(d.dir / "Velmor/Velmor.Wdt", "dos\r\n");
  d.run.state.systemDir = "Q:\\VELMOR";
  EXPECT_TRUE(CopyTemplateFile(d.work, d.run.texts.own, "VELMOR.WDT"));
  EXPECT_EQ("dos\r\n", d.written());
  unsetenv("VELMOR_DRIVE_Q");
}

TEST(CopyTemplateFile, UnreadableTemplateIsAnIoFault) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  TemplateRun r;
  writeBytes(r.dir / "VELMOR.WDT", "secret\r\n");
  chmod((r.dir / "VELMOR.WDT").c_str(), 0);
  EXPECT_THROW(CopyTemplateFile(r.work, r.run.texts.own, "VELMOR.WDT"), IoFault);
}

// A FIFO under a template's name is no template: the run says so instead of waiting on
// it for ever.
TEST(CopyTemplateFile, AFifoIsAnIoFaultNotAHang) {
  TemplateRun r;
  ASSERT_EQ(0, mkfifo((r.dir / "VELMOR.WDT").c_str(), 0600));
  EXPECT_THROW(CopyTemplateFile(r.work, r.run.texts.own, "VELMOR.WDT"), IoFault);
}

}  // namespace
