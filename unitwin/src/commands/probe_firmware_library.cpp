/*
 * Passes speed, memory block and version requests to the loaded probe-firmware library. Each
 * direct request first checks that the library is loaded, and gives 0, false or an empty record if
 * it is not. The speed and block calls also leave their status in the shared library state, where
 * the latest call overwrites the one before.
 */
#include "probe_firmware_library.h"

#include <string>
#include <vector>

#include "command_support.h"
#include "kv/probe/pirrel_binding.h"
#include "kv/unitwin/probe_profile.h"
#include "pirrel_state.h"

namespace kv::unitwin::command_detail {

namespace {

using probe::probe_detail::pirrel_state;

constexpr std::uint8_t kTargetMemory = 8;

// Must come before any use of the api entries, which are called without a further check.
bool loaded_or_log(const char* routine) {
  if (pirrel_state().library_loaded) return true;
  log_line(std::string(routine) + " - the probe-firmware library is not loaded");
  return false;
}

// Stores success too, so last_error_status describes the latest call and not the latest failure.
bool keep_status(std::uint8_t status) {
  pirrel_state().last_error_status = status;
  return status == probe::pirrel_error_ok;
}

std::uint8_t target_kind() { return static_cast<std::uint8_t>(probe_profile().target_type); }

}  // namespace

std::uint32_t library_speed() {
  if (!loaded_or_log("pirrel_get_speed")) return 0;
  std::uint32_t speed = 0;
  // The status is checked before speed is used, so a failed query gives 0 whatever it wrote there.
  return keep_status(pirrel_state().api.pirrel_get_speed(&speed)) ? speed : 0;
}

bool library_set_speed_khz(std::uint32_t khz) {
  if (!loaded_or_log("pirrel_set_target_speed")) return false;
  return keep_status(pirrel_state().api.pirrel_set_speed(khz));
}

bool library_write_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* buffer) {
  if (!loaded_or_log("pirrel_do_write_block")) return false;
  // The entry takes a writable buffer; ours stays the caller's.
  std::vector<std::uint8_t> bytes(buffer, buffer + count);
  return keep_status(
      pirrel_state().api.pirrel_write_block(target_kind(), kTargetMemory, address, bytes.data(), count));
}

bool library_read_block(std::uint32_t address, std::uint32_t count, std::uint8_t* buffer) {
  if (!loaded_or_log("pirrel_do_read_block")) return false;
  return keep_status(
      pirrel_state().api.pirrel_read_block(target_kind(), kTargetMemory, address, buffer, count));
}

// Converts Hz to whole kHz, so 8,000,000 is set as 8000. An unknown speed of 0 stops here and is
// never passed on as a setting.
bool set_library_speed_to_its_measurement() {
  const std::uint32_t frequency = library_speed();
  return frequency != 0 && library_set_speed_khz(frequency / 1000);
}

LibraryFirmwareInfo library_firmware_info() {
  LibraryFirmwareInfo info;
  if (!loaded_or_log("pirrel_firmware_info")) return info;
  const probe::PirrelVersion& v = probe::pirrel_version();
  info.image_pattern = probe::pirrel_firmware_image_pattern();
  info.major = v.VERSION_SW;
  info.minor = v.BUILD_VER;
  info.not_updatable = probe::pirrel_bootloader_mode();
  return info;
}

}  // namespace kv::unitwin::command_detail
