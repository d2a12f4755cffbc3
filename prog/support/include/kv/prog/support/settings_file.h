// The settings-file routines that open the INI file themselves instead of
// asking the host. Sections and keys are stored in upper case and found
// without regard to case; a name without a folder part lies in the support
// folder (as for the shared direct readers).
//
// An empty section or key reads the default and writes nothing. A file that
// exists but cannot be read as INI text is neither read nor overwritten: the
// host gets "Error reading from INI File". A file that cannot be written
// back gets "Error writing to INI File", so a setting never looks saved
// when it is not. No routine raises.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::prog {

void PUT_INI_STRING_REAL(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view value, std::int32_t unused = 0);
// Decimal text.
void PUT_INI_INTEGER_REAL(std::string_view file, std::string_view section, std::string_view key,
                          std::int32_t value, std::int32_t unused = 0);
// "1" or "0".
void PUT_INI_BOOLEAN_REAL(std::string_view file, std::string_view section, std::string_view key, bool value,
                          std::int32_t unused = 0);
// True only for a text that begins with "1"; the default when empty or absent.
bool GET_INI_BOOLEAN_REAL(std::string_view file, std::string_view section, std::string_view key,
                          bool default_value, std::int32_t unused = 0);

// The file's section names in file order (a missing file has none). False
// without a list or when the file cannot be read as INI text.
bool read_ini_sections(std::string_view file, std::vector<std::string>* sections);

}  // namespace kv::prog
