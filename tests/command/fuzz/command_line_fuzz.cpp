// Command lines come from the host and from macro files: any bytes must split
// into at most 40 words of at most 200 characters, and every word must
// evaluate without a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kv/command/argument.h"
#include "kv/command/command_parser.h"
#include "kv/host_services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::set_status_output_suppressed(true);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kv::command::parse_command(text.substr(0, 255), text);
  const std::int32_t words = kv::command::word_count();
  if (words < 0 || words > static_cast<std::int32_t>(kv::command::kMaxWords)) __builtin_trap();
  if (kv::command::parsed_text().size() != kv::command::kParsedTextWidth) __builtin_trap();
  for (std::int32_t n = 1; n <= words + 1; ++n) {
    if (kv::command::word(n).size() > kv::command::kParsedTextWidth) __builtin_trap();
    kv::command::evaluate_argument(n);
  }
  return 0;
}
