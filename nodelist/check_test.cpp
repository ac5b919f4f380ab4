// SPDX-License-Identifier: GPL-2.0-or-later
// The interactive index check, fed through the console's input.
#include "nodelist/check.h"

#include <gtest/gtest.h>

#include "nodelist/test_support.h"

namespace {

const std::string kExample = zon(2) + net(2) + nod(1) + net(24) + nod(3) + net(250) +
                             nod(100) + nod(101) + endMarker();

// Runs the dialogue on `input`; returns the console output after the first line.
std::string dialogue(NodelistFixture& n) {
  n.setIndex(kExample);
  try {
    CheckIndexInteractive(n.console, n.loaded, n.lookups(), n.own, n.startDir);
  } catch (const RunStop& stop) {
    EXPECT_EQ(0, stop.exitCode);
  }
  EXPECT_EQ(n.startDir, currentDir());
  const std::string head = "Enter 0: to exit !\n";
  EXPECT_EQ(head, n.out.substr(0, head.size()));
  return n.out.substr(head.size());
}

struct CheckCase {
  const char* input;
  std::string output;
};

TEST(CheckIndexInteractive, Answers) {
  const std::string found = " found  \n\n",
                    missing = "   ** not found **               \n\n";
  const CheckCase cases[] = {
      {"250/101\n0:\n", "Address : 2:250/101" + found + "Address : "},
      {"3:250/101\n0:\n", "Address : 3:250/101" + missing + "Address : "},
      {"2:250/102\n", "Address : 2:250/102" + missing + "Address : \n"},  // end of input
      {"2:250/0\n250/7\n0:\n",
       "Address : 2:250/0" + found + "Address : 1:250/7" + missing + "Address : "},
      {"0\n0:\n", "Address : 2:250/0" + found + "Address : "},   // own net 250, node 0
      {"\n0:\n", "Address : 2:250/101" + found + "Address : "},  // the own net and node
      {"24/3.5\n101\n0:5/5\n",
       "Address : 2:24/3" + found + "Address : 2:250/101" + found + "Address : "},
      {"", "Address : \n"},
  };
  for (const CheckCase& c : cases) {
    NodelistFixture n(c.input);
    n.own = {1, 250, 101, 0};  // a zone the example does not hold
    EXPECT_EQ(c.output, dialogue(n)) << c.input;
  }
}

TEST(CheckIndexInteractive, ExtraListedNodesAndDebugLines) {
  NodelistFixture n("7:7/7\n2:250/101\n0:\n");
  n.config.extraNodeCount = 1;
  n.config.extraNodes[0] = {7, 7, 7};
  n.debug = true;
  EXPECT_EQ(
      "Address : searching for 7:7/7 found = TRUE\n7:7/7 found  \n\n"
      "Address : searching for 2:250/101 found = TRUE\n2:250/101 found  \n\n"
      "Address : ",
      dialogue(n));
}

}  // namespace
