/*
 * Building blocks for update flows: erasing and unlocking flash blocks, building a trailer,
 * resetting and re-identifying the programmer, loading and checking an image. Steps report failure
 * as false, while the loader and the area check return a reason text that is empty on success. In
 * running_image_name the empty string instead means that no name could be read.
 */
#include "programmer_steps.h"

#include "kv/kstring.h"
#include "kv/probe/firmware_image.h"
#include "kv/probe/probe_contact.h"
#include "kv/sap/sap_commands.h"
#include "update_flow_state.h"

namespace kv::probe::probe_detail {

bool erase_firmware_blocks(std::uint8_t first, std::uint8_t last) {
  // The counter is wider than 8 bits so that the loop ends when last is 255. If first is above
  // last, nothing is erased and the result is true.
  for (unsigned block = first; block <= last; ++block)
    if (sap::erase_firmware_block(static_cast<std::uint8_t>(block)) == 0) return false;
  return true;
}

bool unlock_block(std::uint8_t group) { return sap::unlock_firmware_block(group) != 0; }

std::vector<std::uint8_t> count_and_crc_trailer(std::uint32_t count, std::uint32_t crc) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint32_t word : {count, crc})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
  return bytes;
}

bool programmer_identifies() { return sap::check_device_identity() == 0; }

bool reset_programmer() {
  update_status_line("Reseting device (may take up to 45 seconds).");
  sap::RESETDEVICE(kProgrammerResetWaitMs);
  return programmer_identifies();
}

std::string running_image_name() {
  ShortStr255 name;
  if (sap::get_running_image_name(name) != 0) return {};
  return upper_case(trim_string(name.view()));
}

std::string load_programmer_image(const std::string& path) {
  if (!firmware_file_is_trusted(path)) return "missing, no regular file, or writable by others";
  if (!load_firmware_image(path)) return last_image_error();
  return {};
}

std::string contiguous_area_problem(const std::vector<ImageRecord>& records, std::uint32_t first,
                                    std::uint32_t end, std::uint32_t (*device_of)(std::uint32_t)) {
  // Kept in 64 bits so that an address plus a size cannot wrap and slip under end. Records must
  // come in ascending device order: after 0x20 bytes at 0x1000 the next must start at 0x1020.
  std::uint64_t next = first;
  for (const ImageRecord& r : records) {
    const std::uint64_t at = device_of(r.address);
    if (at < first || at + r.bytes.size() > end)
      return "data at $" + hex_long(r.address).str() + " lies outside the firmware area";
    if (at != next) return "the data is not one block from $" + hex_long(first).str() + " on";
    next = at + r.bytes.size();
  }
  if (records.empty()) return "the image holds no data";
  return {};
}

}  // namespace kv::probe::probe_detail
