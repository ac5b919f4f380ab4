// SPDX-License-Identifier: GPL-2.0-or-later
// Templates: the sysop's text files that take the place of the built-in texts of
// generated messages, and the variables filled into each of their lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "context/address.h"

struct MessageWork;

// The most of a template file that is read: a template is the sysop's text, but the
// directory is shared, and nothing beyond this belongs in one message. The rest of a
// longer file is left out (its last line read may be cut).
constexpr uint64_t kMaxTemplateBytes = 65536;

// `line` (cut to 255 characters) with the variables %NODE%, %SYSOP%, %TIME%, %DATE%,
// %MYNAME%, %FIRSTNAME%, %LASTNAME% and %SUBJECT% replaced, in that order, each at its
// first occurrence only and only in upper case; the result keeps its first 255
// characters. Names and subject come from savedHeader, the time from the clock.
std::string SubstituteTemplateLine(const MessageWork& work, const OwnIdentity& own,
                                   std::string_view line);

// Copies the template `name` (a plain file name, found ignoring case in the system
// directory) line by line through SubstituteTemplateLine into the open rewrite, each
// line cut to 255 characters and ended with CR LF; an empty file gives one empty line.
// False, with nothing written, when there is no such file. A template that is found
// but can't be read is an I/O fault.
bool CopyTemplateFile(MessageWork& work, const OwnIdentity& own, std::string_view name);
