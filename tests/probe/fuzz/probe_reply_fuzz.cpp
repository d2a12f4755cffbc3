// Probe replies and version blocks as they come off the wire, and command
// packets as the emulated probe decodes them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "kv/probe/probe_commands.h"
#include "kvemu/probe/probe_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 4) {
    const auto w1 = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    const auto w2 = static_cast<std::uint16_t>(data[2] << 8 | data[3]);
    kv::probe::version_from_block_words(w1, w2);
    if (kv::probe::extended_version_from_words(w1, w2) > 9999) __builtin_trap();
  }
  kv::probe::ProbeVersion version;
  kv::probe::version_from_text(std::string_view(reinterpret_cast<const char*>(data), size), version);
  static kvemu::ProbeModel probe;
  probe.handle_request(std::span<const std::uint8_t>(data, size));
  return 0;
}
