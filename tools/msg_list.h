// SPDX-License-Identifier: GPL-2.0-or-later
// Listing a netmail area readably: for `velmorcfg msgs`.
#pragma once

#include <cstdint>
#include <string>

#include "context/msg_header.h"

// Lists the *.MSG files of `dir` in number order: number, size, file time and whether
// it is newer than VELMOR.TIM (what the next run of velmor picks up), the header's
// date, from and to with their addresses as velmor reads them (net and node from the
// header, the zone from INTL, points from FMPT and TOPT), subject, attributes and
// processing marks by name. Texts are shown as UTF-8. Problems with single files go
// to `*err` and make the result false; a directory that can't be read is an error.
bool listMessages(const std::string& dir, std::string* out, std::string* err);

// A header text field as the listing shows it: up to its NUL, or the whole field
// without one; control bytes as "?", UTF-8.
std::string shownField(const uint8_t* field, int size);
// The subject as velmor reads it: a subject without a NUL in its first 70 bytes runs
// on into the two bytes of the marks word.
std::string shownSubject(const MsgHeader& header);
// Attribute bits and processing marks by name ("Private Crash", "Handled"); bits
// without a name in hexadecimal, "-" for none.
std::string attributeNames(uint16_t attribute);
std::string markNames(uint16_t marks);
