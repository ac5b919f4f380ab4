// SPDX-License-Identifier: GPL-2.0-or-later
// Path texts: DOS or Unix texts as written in the configuration, on the command line
// or in the environment, turned into host paths at the system call, and looked up
// ignoring case as DOS did.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Host path of a path text: backslashes become "/", a leading drive "X:" becomes the
// directory named by VELMOR_DRIVE_X (a drive without it names a place that does not
// exist). An empty text stays empty.
std::string hostPath(std::string_view text);

// Joins a directory text and a name: "/" when the directory text holds a "/",
// otherwise "\"; no second separator when the directory already ends with one.
std::string joinPath(std::string_view dir, std::string_view name);

// The host path as it exists on disk, each component matched ignoring case (an exact
// match wins). Components that match nothing are kept as given, so opening the result
// fails with "No such file or directory".
std::string resolveCase(const std::string& host);

// The directories listed so far, by the case lookups here and the searches of
// files.h alike: a test's measure that a step reads a directory no more often than it
// must. countDirectoryListing is for the platform layer's own listings.
uint64_t directoryListingCount();
void countDirectoryListing();

// resolveCase(hostPath(text)).
std::string resolvePath(std::string_view text);

// The variable VELMOR_DRIVE_X that a text starting with drive "X:" needs, when it is
// not set (the drive then names no directory); empty for any other text.
std::string missingDriveVariable(std::string_view text);

// Why `text` could not be used, in host terms, for a message to the sysop: the unset
// VELMOR_DRIVE_X of its drive; else the text, the host path it resolved to when that
// differs, and the system's reason for the error number `err`.
//   C:\FD: VELMOR_DRIVE_C is not set, so drive C: names no directory
//   C:\FD (host path /srv/fido/FD): No such file or directory
std::string hostCause(std::string_view text, int err);

// The last component of a host path.
std::string baseName(std::string_view host);

// The directory part of a host path ("." when it has none).
std::string dirName(std::string_view host);

// DOS wildcard match ignoring case: "*" matches any run of characters, "?" one
// character, or none at the end of the name or before its extension's dot.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// ASCII case-insensitive equality of two names.
bool sameNameNoCase(std::string_view a, std::string_view b);
