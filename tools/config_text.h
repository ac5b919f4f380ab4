// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration as text: one keyword and its values per line, the form in which a
// sysop writes VELMOR.SYS. Compiling a text gives the record; formatting a record gives
// a text that compiles to the same bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "context/config.h"

struct ConfigTextError {
  int line = 0;  // from 1
  std::string message;
};

struct ParsedConfig {
  SystemConfig config;
  std::vector<ConfigTextError> errors;  // empty: the record is complete
};

// Reads a configuration text. Every line that can't be taken whole (an unknown
// keyword, a malformed value, a text longer than its field, an entry past its table's
// capacity, a keyword given twice) is an error; nothing is cut or guessed. The text is
// UTF-8, or code page 437 bytes when it is not well-formed UTF-8.
ParsedConfig parseConfigText(std::string_view text);

// The record as a commented configuration text, every keyword present; `heading` is
// the first comment line. Bytes that a text can't carry (control characters) are
// written as "?" and named in `*notes`. With `examples`, a keyword that `config`
// leaves at zero, empty or no is shown with the value it has in `*examples`, as a line
// commented out with ";" (all of a table's entries, when `config` has none).
std::string formatConfigText(const SystemConfig& config, std::string_view heading,
                             std::vector<std::string>* notes,
                             const SystemConfig* examples = nullptr);

// The configuration that `velmorcfg init` writes: what it leaves on, and the fuller
// example system whose further settings it shows commented out.
SystemConfig exampleConfig();
SystemConfig exampleSystem();
std::string exampleConfigText();
