// The device-information text: any host on the network can send one in
// answer to a discovery, and a programmer sends one to the 0x20 query.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kv/ethernet/device_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kv::ethernet::TDeviceInfo discovered;
  kv::ethernet::parse_device_info(text, discovered, nullptr);
  // The device-information query asks a type-0 device for what its text lacks.
  const kv::ethernet::DeviceInfoQueries more{
      [] { return std::optional<kv::ShortStr255>("ARM"); },
      [] { return std::optional<kv::ShortStr255>(); },
      [] { return std::optional<kv::ShortStr255>("01h00m"); },
      [] { return std::optional<kv::ShortStr255>(); },
  };
  kv::ethernet::TDeviceInfo queried;
  kv::ethernet::parse_device_info(text, queried, &more);
  if (!text.starts_with("Kelvane") && queried.device_type != 0) __builtin_trap();
  return 0;
}
