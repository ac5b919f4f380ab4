// SPDX-License-Identifier: GPL-2.0-or-later
// The netmail directory scan: which message numbers exist and which are new since the
// stamp file VELMOR.TIM, the next free number of a message directory, and the stamp
// file itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class Console;
struct ExternalError;
struct Log;
struct NetmailArea;
struct SystemConfig;

// One more than the highest message number in the directory (names "*.MSG", their
// part before the first "." cut to 5 characters, compared as signed 16-bit numbers;
// a name that is not a number counts 0); 1 for an empty directory. The current
// directory is the same afterwards. A directory that can't be entered ends the run
// with external error 13.
uint16_t nextFreeNumber(Console& console, Log& log, ExternalError& error,
                        std::string_view dirText);
// nextFreeNumber of the BadMail, RecMail and netmail directories, in that order, each
// only when configured (the counter stays 0 otherwise). The netmail directory's names
// come from the start-up's reading of it (NetmailArea::netmailListing) while the
// directory is unchanged since.
void countNextFreeNumbers(NetmailArea& area, const SystemConfig& config, Console& console,
                          Log& log, ExternalError& error);
// The three "Next message in ..." lines of the debug trace.
void showNextFreeNumbers(const NetmailArea& area, const SystemConfig& config,
                         Console& console);

// Enters the netmail directory (recording `savedDriveDir` when its path names a drive)
// and sets netmailHostDir to it; it stays the current directory, from which the
// configured relative paths of the other directories are resolved. Reads VELMOR.TIM's
// time ("Can't find VELMOR.TIM" when it is missing), takes runStamp (the file system's
// clock less a nanosecond) just before it reads the directory, marks every message
// 1-2000 present and, when smaller than 32000 bytes and newer than the stamp, new (but
// never message 1 when it is a tosser's highwater mark, which sets highwaterMark
// instead); sets firstNew, lastNew and highestPresent; gives read-only message files
// their write permission back. A symlink, a FIFO or a hard link (a file with more than
// one name) of a message's name is present but never new nor changed, with a warning
// on the console and in the log. A VELMOR.TIM that is a symlink counts as missing.
// Without VELMOR.TIM, or in GoldED mode (`goldEdMode`), every message is new. External
// error 14 when the directory can't be entered, 12 for a number above 2000. The names
// come from the start-up's reading of the directory while it is unchanged (each file's
// status is asked here); that reading is dropped.
void scanNetmailDir(NetmailArea& area, const SystemConfig& config, bool goldEdMode,
                    std::string& savedDriveDir, Console& console, Log& log,
                    ExternalError& error);

// Creates VELMOR.TIM in the netmail directory (netmailHostDir, the configured one
// before a scan), or empties it, with the time runStamp, or now when no scan has taken
// one; a symlink of that name is replaced by the stamp, what it names stays as it is.
void touchTimeStamp(const NetmailArea& area, const SystemConfig& config);
