// Addresses and checksums of the programmer's images.
#include "kv/probe/programmer_update.h"
#include "kv/usb/usb_crc.h"

namespace kv::probe {

std::uint32_t programmer_device_address(std::uint32_t image_address) {
  return image_address - kProgrammerAddressOffset;
}

std::uint32_t programmer_crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  kv::usb::update_crc32(bytes.data(), bytes.size(), crc);
  return crc;
}

}  // namespace kv::probe
