// SPDX-License-Identifier: GPL-2.0-or-later
// The keywords of the configuration text: one per field of VELMOR.SYS, in the order
// in which a configuration text lists them, each with its offset and its explanation.
#pragma once

#include <cstdint>

#include "context/config.h"

enum class Kind {
  Heading,  // a section title, no field
  Text,     // a length-prefixed text
  Flag,     // yes or no
  Byte,     // a number from 0 to 255
  Colour,   // a text attribute byte
  Word,     // a number from 0 to 65535
  Signed,   // a number from -32768 to 32767
  Address,  // the main address, zone:net/node.point
  // The tables, last: a kind at or after Aliases is a repeated keyword.
  Aliases,
  Nodelists,
  Akas,
  Points,
  ListedNodes,
};

struct Keyword {
  const char* name;  // the section title for a heading
  int offset;
  Kind kind;
  const char* help;  // comment lines, separated by "\n"
  uint8_t SystemConfig::*u8 = nullptr;
  uint16_t SystemConfig::*u16 = nullptr;
  int16_t SystemConfig::*s16 = nullptr;
  PathText SystemConfig::*path = nullptr;
  FixedText<35> SystemConfig::*name35 = nullptr;
  FixedText<20> SystemConfig::*name20 = nullptr;
};

extern const Keyword kKeywords[];
extern const int kKeywordCount;

// Capacity of a table keyword's table and of its name text.
int tableCapacity(Kind kind);
