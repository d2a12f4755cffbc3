// The update of a probe driven through the probe-firmware library: the user
// puts the probe into bootloader mode (a jumper), the firmware range is
// erased, programmed and verified through the library's bootloader entries,
// and the user puts the probe back into run mode.
#include <string>
#include <vector>

#include "image_records.h"
#include "kv/host_services.h"
#include "kv/javalink.h"
#include "kv/kstring.h"
#include "kv/kvdialogs.h"
#include "kv/probe/firmware_image.h"
#include "kv/probe/object_file_loader.h"
#include "kv/probe/pirrel_binding.h"
#include "kv/probe/probe_protocol.h"
#include "update_flow_state.h"

using kv::hostlink::KVMessageDlg;
using kv::hostlink::mbCancel;
using kv::hostlink::mbOK;
using kv::hostlink::mrOk;
using kv::hostlink::mtConfirmation;

namespace kv::probe {
namespace {

using probe_detail::AddressRange;
using probe_detail::ImageRecord;
using probe_detail::update_flow_state;
using probe_detail::update_status_line;

// The firmware range; the bootloader below it is never touched.
constexpr AddressRange kFirmwareRange{0x10B0, 0xFC00 - 0x10B0};
constexpr std::uint32_t kFirstEraseBlockEnd = 0x11FF;
constexpr std::uint32_t kFirstErasePage = 18;
constexpr std::uint32_t kLastErasePage = 250;
constexpr std::uint32_t kPageBytes = 256;

constexpr std::string_view kBootloaderJumperText =
    "Old Kessum/Pirrel firmware has been detected. The embedded firmware needs to be in bootloader mode to "
    "update. Please unplug the USB cable, insert a jumper on the 2-pin bootloader header (connecting RT48 "
    "IRQ "
    "to ground), and reconnect the USB cable.";
constexpr std::string_view kRunModeJumperText =
    "The embedded Kessum/Pirrel needs to enter run mode to start the debug/programming session. Please "
    "unplug "
    "the USB cable, remove the jumper from the 2-pin bootloader header, and reconnect the USB cable.";

bool fail() {
  probe_detail::report_update_failure();
  return false;
}

bool link_lost() {
  update_status_line("Error. Check Port, Power, and Connections.");
  return fail();
}

// Asks the user until `open` succeeds; Cancel marks the link lost.
void ask_until_open(std::string_view question, bool (*open)()) {
  while (hs_error_good()) {
    if (KVMessageDlg(true, question, mtConfirmation, {mbOK, mbCancel}, 0) != mrOk) {
      pirrel_close_device();
      set_HS_ERROR(kHsBad);
      return;
    }
    if (open()) return;
  }
}

// A record that reaches into the range only partly would be cut short.
bool crosses_range_edge(const ImageRecord& r) {
  return !kFirmwareRange.holds(r) && r.end() > kFirmwareRange.first &&
         r.address < kFirmwareRange.first + kFirmwareRange.size;
}

// The records of the loaded list that lie in the range; false (with its line)
// when one only reaches into it.
bool take_firmware_records(std::vector<ImageRecord>& records) {
  records.clear();
  for (ImageRecord& r : probe_detail::image_records()) {
    if (crosses_range_edge(r)) {
      update_status_line("The Update File contains invalid data.");
      return false;
    }
    if (kFirmwareRange.holds(r)) records.push_back(std::move(r));
  }
  return true;
}

// The image as a stored image, or else (no data in range, or no banner) as an ordinary object file.
bool load_image(const std::string& path, std::vector<ImageRecord>& records) {
  const bool stored = load_firmware_image(path);
  if (!stored && !last_image_lacked_banner()) {
    update_status_line("Cant find Update file.");
    return false;
  }
  if (stored) {
    update_status_line("Success.");
    if (!take_firmware_records(records)) return false;
    if (!records.empty()) return true;
  }
  if (!load_object_file_to_list(path)) {
    update_status_line("Cant find Update file.");
    return false;
  }
  update_status_line("Success.");
  if (!take_firmware_records(records)) return false;
  if (records.empty()) {
    update_status_line("ERROR - No data to program!");
    set_HS_ERROR(kHsBad);
    return false;
  }
  return true;
}

bool erase_firmware_range() {
  update_status_line("Erasing MCU Firmware \"update\" block ... ");
  bool erased = erase_pirrel_flash_block(kFirmwareRange.first, kFirstEraseBlockEnd);
  for (std::uint32_t p = kFirstErasePage; erased && p <= kLastErasePage; p += 2) {
    update_status_line("Erasing Address $" + hex_long(p * kPageBytes).str());
    erased = erase_pirrel_flash_block(p * kPageBytes, p * kPageBytes + 2 * kPageBytes - 1);
  }
  if (!erased) {
    set_HS_ERROR(kHsBad);
    update_status_line("Flash Erase Failed.");
    return false;
  }
  update_status_line("Flash Erase Success.");
  return true;
}

bool program_and_verify(const std::vector<ImageRecord>& records) {
  for (const ImageRecord& r : records) {
    if (!program_pirrel_flash_block(r.address, static_cast<std::uint32_t>(r.bytes.size()), r.bytes.data())) {
      update_status_line("Updating Pirrel/Kessum firmware : ERROR!!!");
      return false;
    }
    update_status_line("Updating Pirrel/Kessum firmware ...");
  }
  update_status_line("Programming MCU Flash ... Success.");
  update_status_line("");
  for (const ImageRecord& r : records) {
    if (!verify_pirrel_flash_block(r.address, static_cast<std::uint32_t>(r.bytes.size()), r.bytes.data())) {
      update_status_line("Verifying Pirrel/Kessum firmware : ERROR!!!");
      return false;
    }
    update_status_line("Verifying Pirrel/Kessum firmware ...");
  }
  update_status_line("Verifying MCU Flash ... ");
  update_status_line("Success.");
  return true;
}

}  // namespace

bool update_embedded_probe_firmware() {
  const auto& s = update_flow_state();
  if (s.latest.version == 0) return false;
  if (!hostlink::javalink_active()) {
    write_status_line(
        "Old Kessum/Pirrel firmware has been detected. Please update firmware and relaunch debug session.");
    return false;
  }
  if (!pirrel_bootloader_open_device_in_bootloader_mode())
    ask_until_open(kBootloaderJumperText, pirrel_bootloader_open_device_in_bootloader_mode);
  if (!hs_error_good()) return link_lost();
  probe_detail::show_old_firmware_notice("Application");
  update_status_line(probe_detail::kUpdateBannerLine);
  update_status_line(" ");
  update_status_line("Booting Pirrel to bootloader (please wait) ... ");
  update_status_line("");
  update_status_line("Loading new Firmware data ...");
  std::vector<ImageRecord> records;
  if (!load_image(s.latest.path.str(), records) || !erase_firmware_range() || !program_and_verify(records))
    return fail();
  if (!hs_error_good()) return link_lost();
  update_status_line(" ");
  update_status_line("All steps completed successfully.");
  probe_detail::report_update_success();
  ask_until_open(kRunModeJumperText, pirrel_bootloader_reopen_last_pirrel_device_in_debug_mode);
  return true;
}

}  // namespace kv::probe
