// Settings through the host, the direct INI readers, the support-folder rule
// and the library search order built on it.
//
// The support folder is the folder part of the host's folder text with "/"
// and "dbgplug/Kelvane/", or the override folder with "/". The override is
// taken only when it names an absolute, existing directory that belongs to
// root or to this user and that neither group nor others may write, because
// outside libraries are loaded from it; anything else is refused (logged) and
// the host-derived folder stays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kv/short_str.h"

namespace kv {

ShortStr255 get_support_folder();
// Empty (after trimming) clears the override. False when refused.
bool set_support_folder_override(std::string_view folder);
ShortStr255 support_folder_override();

// TMPDIR (with a trailing "/"), else "/tmp/".
std::string get_temp_directory();

// A settings file name without a folder part, placed in the support folder.
ShortStr255 complete_settings_file_name(std::string_view file);

// Through the host's settings callbacks. A failing host call gives the default
// and writes "Error reading from INI File" to the host (and a trace line);
// the boolean forms let the failure pass to the caller. `flag` is not used.
void GET_INI_STRING(ShortStr255& result, std::string_view file, std::string_view section,
                    std::string_view key, std::string_view default_value, bool flag = false);
std::int32_t GET_INI_INTEGER(std::string_view file, std::string_view section, std::string_view key,
                             std::int32_t default_value, bool flag = false);
bool GET_INI_BOOLEAN(std::string_view file, std::string_view section, std::string_view key,
                     bool default_value, bool flag = false);
void PUT_INI_STRING(std::string_view file, std::string_view section, std::string_view key,
                    std::string_view value, bool flag = false);
void PUT_INI_INTEGER(std::string_view file, std::string_view section, std::string_view key,
                     std::int32_t value, bool flag = false);
void PUT_INI_BOOLEAN(std::string_view file, std::string_view section, std::string_view key, bool value,
                     bool flag = false);

// Straight from the INI file; default when section or key is empty, the key
// is absent or the file cannot be read.
void GET_INI_STRING_REAL(ShortStr255& result, std::string_view file, std::string_view section,
                         std::string_view key, std::string_view default_value, bool flag = false);
std::int32_t GET_INI_INTEGER_REAL(std::string_view file, std::string_view section, std::string_view key,
                                  std::int32_t default_value, bool flag = false);

// The libraries show no dialogs: both return false and change nothing.
bool open_file_dialog(ShortStr255& file, std::string_view title, std::string_view filter,
                      std::int32_t filter_index, ShortStr255& folder, bool flag = false);
bool save_file_dialog(ShortStr255& file, std::string_view title, std::string_view filter,
                      std::int32_t filter_index, ShortStr255& folder, bool flag = false);

// Where an outside library of this bare file name is looked for: the support
// folder first, then the fixed system library folders (absolute paths). The
// support folder's copy is listed only when the folder, resolved once, is
// trusted in every component and the file is a regular file owned by root
// or this user that neither group nor others may write (see trusted_path.h);
// it is listed by its resolved path. A refusal is logged.
std::optional<std::string> support_folder_library(std::string_view file_name);
// The same for a folder of the caller's (ending with "/").
std::optional<std::string> folder_library(std::string_view support_folder, std::string_view file_name);
std::vector<std::string> library_search_order(std::string_view file_name);

}  // namespace kv
