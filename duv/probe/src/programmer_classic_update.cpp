// The classic update of a stand-alone programmer: the main area's blocks
// erased, the image programmed record by record, read back through the
// programmer's region CRC, and the count-and-CRC trailer at its end.
#include <string>

#include "kv/kstring.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/programmer_update.h"
#include "kv/sap/sap_commands.h"
#include "kv/trace_log.h"
#include "programmer_steps.h"
#include "update_flow_state.h"

namespace kv::probe {
namespace {

using probe_detail::image_records;
using probe_detail::ImageRecord;
using probe_detail::update_status_line;

constexpr std::uint8_t kFirstMainBlock = 16;
constexpr std::uint8_t kLastMainBlock = 22;
// The image space ends at 0x80000; its last eight bytes hold the trailer.
constexpr std::uint32_t kTrailerImageAddress = 0x7FFF8;
constexpr std::uint32_t kTrailerDeviceAddress = 0xF010FFF8;

// Sums length and CRC over the records in list order, each CRC continuing from the one before;
// both end up in the trailer. They are of no use after a false return, as the record that failed
// is already counted in.
bool program_records(const std::vector<ImageRecord>& records, std::uint32_t& count, std::uint32_t& crc) {
  count = 0;
  crc = 0;
  probe_detail::start_record_progress();
  for (const ImageRecord& r : records) {
    crc = programmer_crc32(r.bytes, crc);
    count += static_cast<std::uint32_t>(r.bytes.size());
    if (probe_detail::record_progress_line_due()) update_status_line("Updating Main Firmware ...");
    if (!sap::program_firmware_block(programmer_device_address(r.address), r.bytes)) {
      update_status_line("Updating Main Firmware : ERROR!!!");
      return false;
    }
  }
  return true;
}

// The programmer computes the CRC of each run of contiguous data itself.
bool programmed_data_reads_back(const std::vector<ImageRecord>& records) {
  // The inner loop moves i on, and takes at least one record since next begins as that record's
  // own address. Records of 16 bytes at $100, $110 and $200 make two runs: $100 with length $20,
  // then $200 with length $10.
  for (std::size_t i = 0; i < records.size();) {
    const std::uint32_t start = records[i].address;
    std::uint32_t crc = 0;
    std::uint64_t next = start;
    for (; i < records.size() && records[i].address == next; ++i) {
      crc = programmer_crc32(records[i].bytes, crc);
      next = records[i].end();
    }
    const auto length = static_cast<std::uint32_t>(next - start);
    if (sap::get_region_crc(programmer_device_address(start), length) != crc) {
      debug_log("Programmer region at $" + hex_long(programmer_device_address(start)).str() +
                " does not read back as written");
      return false;
    }
  }
  return true;
}

// Comes last, once the image has been read back, because the count and CRC vouch for it. The
// trailer itself is checked by asking for the CRC of its own bytes.
bool write_trailer(std::uint32_t count, std::uint32_t crc) {
  update_status_line("Programming Checksum/Length ... ");
  const std::vector<std::uint8_t> trailer = probe_detail::count_and_crc_trailer(count, crc);
  if (!sap::program_firmware_block(kTrailerDeviceAddress, trailer)) {
    update_status_line("Error. Check LPT/USB port, POWER, Connections.");
    return false;
  }
  update_status_line("Success. Length = " + std::to_string(count) + " bytes, CRC = $" + hex_long(crc).str());
  update_status_line("Verifying MCU checksum in flash ... ");
  if (sap::get_region_crc(kTrailerDeviceAddress, static_cast<std::uint32_t>(trailer.size())) !=
      programmer_crc32(trailer)) {
    update_status_line("Failure.");
    return false;
  }
  update_status_line("Success.");
  return true;
}

}  // namespace

bool write_programmer_classic_image() {
  // Works on the records already loaded; no file is read here. Both checks come before the
  // erasing, since afterwards the old firmware is gone.
  const std::vector<ImageRecord> records = image_records();
  if (records.empty()) {
    update_status_line("ERROR - No data to program!");
    return false;
  }
  // The empty image was dealt with above, so a record past the image space is the one problem left
  // and the fixed text fits.
  if (!probe_detail::classic_image_problem().empty()) {
    update_status_line(probe_detail::kTooBig);
    return false;
  }
  update_status_line("Erasing MCU Firmware \"update\" block ... ");
  if (!probe_detail::erase_firmware_blocks(kFirstMainBlock, kLastMainBlock)) {
    update_status_line("Could not erase upgrade blocks.");
    return false;
  }
  std::uint32_t count = 0;
  std::uint32_t crc = 0;
  if (!program_records(records, count, crc)) return false;
  update_status_line("Programming MCU Flash ... Success.");
  update_status_line("");
  update_status_line("Verifying MCU Flash ... ");
  if (!programmed_data_reads_back(records)) {
    update_status_line("Verifying MCU Flash : ERROR!!!");
    return false;
  }
  update_status_line("Success.");
  update_status_line("Calculating MCU checksum ...");
  if (!write_trailer(count, crc)) return false;
  // The restart is asked for only when data and trailer have both read back correctly; an earlier
  // failure returns without one.
  if (!probe_detail::reset_programmer()) {
    update_status_line("Failure after resetting device.");
    return false;
  }
  RESET_CABLE();
  return true;
}

namespace probe_detail {

// An empty string means no problem. The end is exclusive, so a record may end exactly at $7FFF8,
// where the trailer begins, while one ending at $7FFF9 is refused.
std::string classic_image_problem() {
  const std::vector<ImageRecord> records = image_records();
  if (records.empty()) return "the image holds no data";
  for (const ImageRecord& r : records)
    if (r.end() > kTrailerImageAddress)
      return "data at $" + hex_long(r.address).str() + " runs past the image space";
  return {};
}

}  // namespace probe_detail
}  // namespace kv::probe
