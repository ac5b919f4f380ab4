// SPDX-License-Identifier: GPL-2.0-or-later
// Area-manager mail from a 4D point, readdressed to come from its pointnet address.
#include "rewrite/robots.h"

#include <gtest/gtest.h>

#include "tests/testutil/message_builder.h"
#include "tests/testutil/step_fixtures.h"

namespace {

using namespace std::string_literals;

// The three cases cover the ways through the step: a usable FMPT number, no FMPT line, and an FMPT
// line without a number. Only the first changes the origin, logs and writes to the console.
TEST(RemapToAreaFix, Cases) {
  const struct {
    const char* name;
    std::string body;
    uint16_t origNet, origNode;  // after
    std::string text;            // after, NUL excluded
    std::string log;
  } cases[] = {
      {"FMPT 7",
       "\x01MSGID: 2:250/100.7 1234\r\x01"
       "FMPT 7\r%LIST\r",
       30000, 7, "%LIST\r\n", "- --:--:--  remapped to Areafix from 250/100.7\r\n"},
      {"no FMPT keeps origin and MSGID", "\x01MSGID: 2:250/100 1\r%LIST\r", 250, 100,
       "\x01MSGID: 2:250/100 1\r%LIST\r\n", ""},
      {"FMPT not a number: lines go, origin stays",
       "\x01MSGID: x\r\x01"
       "FMPT x7\r%LIST\r",
       250, 100, "%LIST\r\n", ""},
  };
  for (const auto& c : cases) {
    NetmailDir d;
    // Supplies the net of the new origin: FMPT 7 has to give 30000/7.
    d.run.config.mainPointNet = 30000;
    MsgFileBuilder b = MsgFileBuilder()
                           .from("Pia Punkt")
                           .to("AreaFix")
                           .subject("pass")
                           .route(250, 100, 2448, 400)
                           .attribute(0x0001);
    d.put(3, b.file(c.body));
    ASSERT_TRUE(openHeader(d.work));
    // The message isn't loaded beforehand, since the step does that itself.
    RemapToAreaFix(d.work);
    // The destination 2448/400 is the same before and after; just the origin may differ from the
    // stored header.
    EXPECT_EQ(b.route(c.origNet, c.origNode, 2448, 400).bytes + c.text + "\0"s, d.read(3))
        << c.name;
    // The log names the old origin with the point, 250/100.7, not the pointnet address.
    EXPECT_EQ(c.log, d.logLines()) << c.name;
    bool remapped = !c.log.empty();
    EXPECT_EQ(remapped ? "Remapped to AreaFix" : "", d.t.out) << c.name;
  }
}

}  // namespace
