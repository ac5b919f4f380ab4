// SPDX-License-Identifier: GPL-2.0-or-later
// Listing a netmail area readably: for `velmorcfg msgs`.
#pragma once

#include <string>

// Lists the *.MSG files of `dir` in number order: number, size, file time and whether
// it is newer than VELMOR.TIM (what the next run of velmor picks up), the header's
// date, from and to with their addresses as velmor reads them (net and node from the
// header, the zone from INTL, points from FMPT and TOPT), subject, attributes and
// processing marks by name. Texts are shown as UTF-8. Problems with single files go
// to `*err` and make the result false; a directory that can't be read is an error.
bool listMessages(const std::string& dir, std::string* out, std::string* err);
