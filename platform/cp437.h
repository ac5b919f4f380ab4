// SPDX-License-Identifier: GPL-2.0-or-later
// Code page 437 and UTF-8: texts inside are code page 437 bytes; the console in a
// UTF-8 locale, the configuration text and the listings of the setup tool are UTF-8.
#pragma once

#include <string>
#include <string_view>

// Each byte 0x80 to 0xFF as its UTF-8 character; other bytes pass unchanged.
std::string cp437ToUtf8(std::string_view cp437);

// True when `text` is well-formed UTF-8.
bool isUtf8(std::string_view text);

// Converts UTF-8 to code page 437. A character that the page lacks leaves `*bad`
// naming it ("U+20AC") and answers false; ASCII passes unchanged.
bool utf8ToCp437(std::string_view utf8, std::string* cp437, std::string* bad);
