// The check-and-update entry of this library over the shared update flow,
// the unit's end and the CRC-32 steps.
#include "kv/prog/support/probe_firmware_update.h"

#include "kv/probe/firmware_update.h"
#include "kv/probe/probe_contact.h"
#include "kv/usb/usb_crc.h"

namespace kv::prog {

std::uint8_t reset_halberd_probe(std::string_view device_text) {
  probe::firmware_update_check(device_text);
  return probe::probe_update_performed() ? 1 : 0;
}

void finalize_update_unit() { probe::set_update_progress_callback({}); }

std::uint32_t crc32_step(std::uint8_t byte, std::uint32_t crc) {
  usb::update_crc32(&byte, 1, crc);
  return crc;
}

void crc32_block(const std::uint8_t* block, std::size_t length, std::uint32_t& crc) {
  usb::update_crc32(block, length, crc);
}

}  // namespace kv::prog
