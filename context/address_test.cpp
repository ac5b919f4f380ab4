// SPDX-License-Identifier: GPL-2.0-or-later
// FidoNet address texts: the completing and the strict entry points of the one parser,
// and the texts an address is written as.
#include "context/address.h"

#include <gtest/gtest.h>

namespace {

TEST(AddressText, Cases) {
  struct Case {
    uint16_t zone, net, node, point;
    const char* text;
  };
  const Case cases[] = {
      {1, 2, 3, 0, "1:2/3.0"},
      {1, 0xFFFF, 0xFFFF, 0xFFFF, "1:all/all.all"},
      {65535, 2, 3, 4, "65535:2/3.4"},  // never "all" in the zone
      {2, 2448, 0xFFFF, 0, "2:2448/all.0"},
      {0, 0, 0, 0, "0:0/0.0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, addressText(c.zone, c.net, c.node, c.point)) << c.text;
}

TEST(ParseAddress, CompletesFromTheOwnAddress) {
  const MsgAddress own = {2, 2448, 400, 9};
  struct Case {
    const char* text;
    MsgAddress want;
  };
  const Case cases[] = {
      {"1:2/3.4", {1, 2, 3, 4}},
      {"1:2/3", {1, 2, 3, 0}},
      {"5", {2, 2448, 5, 0}},
      {"2/7", {2, 2, 7, 0}},
      {"", {2, 2448, 400, 0}},
      {".7", {2, 2448, 400, 7}},
      {"0:2/3", {0, 2, 3, 0}},    // a zone 0 stays 0 here
      {"x:2/3.1", {2, 2, 3, 1}},  // not a number: the own zone
      {":5/6", {2, 5, 6, 0}},
      {"3:/4.x", {3, 2448, 4, 0}},
      {"1:2/3.4.5", {1, 2, 3, 0}},        // the rest "4.5" is not a number
      {"1:2/3@fidonet", {1, 2, 400, 0}},  // "3@fidonet" is no node number
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, parseAddress(own, c.text)) << c.text;
  }
}

TEST(ParseAddressStrict, OnlyWholeAddresses) {
  struct Case {
    const char* text;
    bool ok;
    MsgAddress want;
  };
  const Case cases[] = {
      {"2:240/5", true, {2, 240, 5, 0}},
      {"2:240/5.7", true, {2, 240, 5, 7}},
      {"0:0/0.0", true, {0, 0, 0, 0}},
      {"65535:65535/65535.65535", true, {65535, 65535, 65535, 65535}},
      {"000002:240/5", true, {2, 240, 5, 0}},  // six digits at most
      {"0000002:240/5", false, {}},
      {"70000:1/1", false, {}},
      {"2:240", false, {}},
      {"2/240.5", false, {}},  // no part is taken from anywhere
      {"2:240/5.", false, {}},
      {"2:240/5.x", false, {}},
      {"2:240/5.7.8", false, {}},
      {"2:240/5@fidonet", false, {}},
      {" 2:240/5", false, {}},  // no blanks, no sign, no hex
      {"+2:240/5", false, {}},
      {"$2:240/5", false, {}},
      {":240/5", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    MsgAddress a;
    EXPECT_EQ(c.ok, parseAddressStrict(c.text, &a)) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.want, a) << c.text;
    }
  }
}

// What the strict entry point takes, the completing one reads the same.
TEST(ParseAddress, BothEntryPointsAgreeOnWholeAddresses) {
  const MsgAddress own{9, 9, 9, 9};
  for (const char* text : {"2:240/5", "2:240/5.7", "0:0/0.0", "1:65535/3.2"}) {
    MsgAddress strict;
    ASSERT_TRUE(parseAddressStrict(text, &strict)) << text;
    EXPECT_EQ(strict, parseAddress(own, text)) << text;
  }
}

TEST(AddressText, PlainNumbersReadBackStrictly) {
  EXPECT_EQ("2:240/5", zoneNetNodeText(2, 240, 5));
  EXPECT_EQ("1:65535/65535", zoneNetNodeText(1, 0xFFFF, 0xFFFF));  // no "all" here
  const MsgAddress a{3, 0xFFFF, 7, 65535};
  EXPECT_EQ("3:65535/7.65535", fullAddressText(a));
  MsgAddress back;
  ASSERT_TRUE(parseAddressStrict(fullAddressText(a), &back));
  EXPECT_EQ(a, back);
}

}  // namespace
