// Serial number files are the user's: any text reads or is refused, and a
// file that reads gives a number the odometer can run through.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kv/prog/serial_number_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<kv::prog::SerialNumberState> state = kv::prog::parse_serial_file(text);
  if (!state) return 0;
  if (state->length == 0 || state->length > kv::prog::kMaxSerialCharacters) __builtin_trap();
  for (int step = 0; step < 300 && kv::prog::next_serial_number(*state); ++step) {
    if (state->display_text().size() != state->length) __builtin_trap();
  }
  return 0;
}
