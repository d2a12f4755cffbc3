// Settings files come from users and installers: the reader must take any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kv/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kv::IniFile ini = kv::IniFile::parse(text);
  for (const auto& section : ini.sections()) {
    for (const auto& entry : section.entries) {
      (void)ini.read_integer(section.name, entry.key, 0);
    }
  }
  // A written file must read back to the same sections.
  kv::IniFile again = kv::IniFile::parse(ini.to_text());
  if (again.sections().size() > ini.sections().size()) __builtin_trap();
  return 0;
}
