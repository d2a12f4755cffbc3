// Port names come from the settings store and probe descriptions from the
// devices themselves: the parsers and the description clean-up take any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kv/transport/port_names.h"
#include "kv/transport/port_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool ip = kv::transport::is_valid_ip_text(text);
  if (ip && text.size() > 15) __builtin_trap();
  (void)kv::transport::halberd_subtype_code_of(text);
  const kv::ShortStr255 cleaned = kv::transport::clean_usb_probe_description(text);
  if (cleaned.size() > 255) __builtin_trap();
  return 0;
}
