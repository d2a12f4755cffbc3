// Numbers typed in commands and settings: any text gives a result or a failure.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kv/kstring.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::int32_t value = 0;
  (void)kv::str_to_long(text, value);
  std::uint16_t word = 0;
  (void)kv::str_to_word(text, word);
  // What a hex text says, the parser must read back.
  std::int32_t back = 0;
  std::string hex = "$" + std::string(kv::hex_long(static_cast<std::uint32_t>(value)).view());
  if (!kv::str_to_long(hex, back) || back != value) __builtin_trap();
  return 0;
}
