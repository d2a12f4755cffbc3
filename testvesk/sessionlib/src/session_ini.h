// The settings files the session library reads and writes itself, straight
// on the file: a name without a folder is taken from the support folder.
// Sections and keys compare without regard to case; a missing file, section
// or key gives the default; nothing here raises to the caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kv/short_str.h"

namespace kv::sessionlib {

ShortStr255 GET_INI_STRING_REAL(std::string_view file, std::string_view section, std::string_view key,
                                std::string_view default_value);
// The same reader under its own log label.
ShortStr255 GET_INI_STRING(std::string_view file, std::string_view section, std::string_view key,
                           std::string_view default_value);
// True exactly when the key's text begins with "1"; an empty text gives the default.
bool GET_INI_BOOLEAN_REAL(std::string_view file, std::string_view section, std::string_view key,
                          bool default_value);
// Writes the key and the file back; a failure to write is not reported.
void PUT_INI_STRING_REAL(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view value);

// The plain file access under the routines above, on a whole path, without log lines.
std::optional<std::string> read_ini_value(const std::string& path, std::string_view section,
                                          std::string_view key);
void write_ini_value(const std::string& path, std::string_view section, std::string_view key,
                     std::string_view value);

}  // namespace kv::sessionlib
