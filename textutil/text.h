// SPDX-License-Identifier: GPL-2.0-or-later
// Text helpers shared by both programs: number texts, padding, code page 437 case
// mapping, byte search, the number reader and first-occurrence replacement. Every text
// result is cut to 255 characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr uint16_t kNotFound = 0xFFFF;

// Four upper-case hexadecimal digits, most significant first.
std::string hexWord(uint16_t value);
// Decimal digits with a leading "-" for negative values, no padding.
std::string longToText(int32_t value);
// `text` followed by `fill` up to `length`; unchanged when already that long.
std::string padRightWith(std::string_view text, char fill, int length);
std::string padRight(std::string_view text, int length);
// Code page 437 case mapping; upper case drops accents with no capital in the page.
uint8_t upcaseChar(uint8_t c);
uint8_t lowcaseChar(uint8_t c);
std::string upcaseText(std::string_view text);
std::string lowcaseText(std::string_view text);
// Offset of the first occurrence of `pattern` in `buffer`; kNotFound when there is
// none, when the pattern is empty or longer than the buffer.
uint16_t searchBytes(const uint8_t* buffer, uint16_t bufferLen, const uint8_t* pattern,
                     uint16_t patternLen);
// Reads "  [+-]digits" or "  [+-]$hex" running to the end of the text, as a 32-bit
// number without overflow; the value is its low 16 bits. On failure 0 and false.
bool readNumber(std::string_view text, uint16_t* value);
// True when any word, upper-cased, equals `word`.
bool argPresent(const std::vector<std::string>& args, std::string_view word);
// Replaces the first `placeholder` in `text` by `value`, cutting at 255 characters.
void replaceFirst(std::string& text, std::string_view placeholder,
                  std::string_view value);
// Cuts a text to at most 255 characters.
std::string cut255(std::string s);
