/*
 * Finishes a download by splitting the image between the programming library and the debug
 * library. In in-circuit debug mode flash bytes go first, through a library that is loaded for the
 * job and unloaded again; then the remaining bytes are written, CPU values refreshed and the reset
 * vector loaded. The programming result is not returned along this path but read from
 * programming_error_code in the session core, after those steps. Progress and outcome are pushed
 * to the target-state ring.
 */
#include "download_programming.h"

#include <string>

#include "download_image_bytes.h"
#include "kv/engine/target_state.h"
#include "kv/flashprog_api.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/kvdialogs.h"
#include "kv/session/device_database.h"
#include "kv/session/forwarding.h"
#include "kv/session/prog_routines.h"
#include "kv/session/session_core.h"
#include "kv/trace_log.h"
#include "programming_sequence.h"
#include "session_information.h"
#include "session_settings.h"

namespace kv::sessionlib {
namespace {

namespace core_ns = kv::session;

// Device-name markers of families whose parts differ from the rest of their architecture.
constexpr std::string_view kSensorPartMarker = "KVSENSOR";
constexpr std::string_view kDemonstrationBoardMarker = "KVDEMOBOARD";
constexpr std::uint32_t kZunfoIdentityAddress = 0x1806;
constexpr std::uint16_t kZunfoMismatchedIdentity = 0x010;
constexpr std::uint32_t kResetVectorRegister = 3;

bool run_after_programming() { return session_settings().run_after_programming != 0; }

bool in_circuit_debug() { return core_ns::session_core().current_debug_mode == core_ns::DUV; }

std::uint32_t architecture() {
  const vesk_data_struct* state = core_ns::session_core().vesk_data;
  return state != nullptr ? state->current_architecture_type : 0;
}

// Built from the counted name in the device record. An unknown device gives empty text, in which
// no marker is found.
std::string device_name_upper() {
  const core_ns::DeviceRecord* device =
      core_ns::device_by_number(static_cast<std::int32_t>(core_ns::session_core().Current_device_number));
  return device != nullptr ? upper_case(std::string(device->name.text, device->name.length)) : std::string();
}

// Compares only the low 12 bits: a word of 0x2010 masks to 0x010 and counts as a mismatch unless
// the device name holds the sensor marker. Another architecture or a failed read is no mismatch,
// so programming goes ahead.
bool identity_mismatch() {
  if (architecture() != ARCHZUNFO) return false;
  std::uint16_t identity = 0;
  if (core_ns::forward_read_data_word(kZunfoIdentityAddress, &identity) != 0) return false;
  if ((identity & 0x0FFF) != kZunfoMismatchedIdentity) return false;
  return device_name_upper().find(kSensorPartMarker) == std::string::npos;
}

// Asks the library for its verified ranges and appends them to the session's list, which
// program_downloaded_image has emptied. An unbound entry, a non-zero answer or a null pointer adds
// nothing.
void copy_verified_ranges() {
  core_ns::SessionCore& core = core_ns::session_core();
  if (!core.prog.prog_special_features.bound()) return;
  const prog_verified_ranges* ranges = nullptr;
  if (core.prog.prog_special_features(KV_PROG_FEATURE_VERIFIED_CRC_RANGES, 0, &ranges) == 0 ||
      ranges == nullptr)
    return;
  for (std::uint32_t i = 0; i < ranges->count; ++i)
    core.verified_ranges.push_back({ranges->ranges[i].start, ranges->ranges[i].end});
}

// Takes the flash bytes through the programming library, which is unloaded again.
void program_flash_bytes() {
  if (!open_programming_library()) return;
  core_ns::prog_clear_object_info();
  run_programming_sequence();
  // Has to run before the unload, because the ranges are reached through a pointer the library
  // handed out.
  copy_verified_ranges();
  core_ns::prog_clear_object_info();
  core_ns::prog_hide_main_window();
  core_ns::unload_prog_library();
  core_ns::forward_load_connection_information_from_ini();
}

// Where the 8- and 16-bit families keep their reset vector; 0 for none.
std::uint32_t reset_vector_address(bool flash_bytes) {
  // Tested before flash_bytes, so a demonstration board gets its vector address even after a
  // download of RAM bytes alone.
  if (device_name_upper().find(kDemonstrationBoardMarker) != std::string::npos) return 0xFDFE;
  if (!flash_bytes) return 0;
  switch (architecture()) {
    case ARCHPIKRA:
      return 0x3FFE;
    case ARCHARM:
    case ARCHPPCNEXUS:
    case ARCHDRAVIN:
    case ARCHDSC:
      return 0;
    default:
      return 0xFFFE;
  }
}

// The ring gets one general line, while the failed step is named only in the debug log. A code
// without a case of its own still counts as failure.
bool programming_outcome() {
  const std::int32_t code = core_ns::session_core().programming_error_code;
  if (code == 0) {
    engine::push_target_state(engine::tgt_Message, "Flash Programming Successful.");
    return true;
  }
  engine::push_target_state(engine::tgt_Error, "Error During Flash Programming.");
  switch (code) {
    case kResetFailed:
      debug_log("Device cannot be RESET during FLASH programming");
      break;
    case kEraseFailed:
      debug_log("Device cannot be erased during FLASH programming");
      break;
    case kProgramFailed:
      debug_log("Device cannot be programmed during FLASH programming");
      break;
    case kVerifyFailed:
      debug_log("Device cannot be verified during FLASH programming");
      break;
    default:
      break;
  }
  return false;
}

}  // namespace

bool open_programming_library() {
  if (core_ns::load_prog_library()) return true;
  // A library without its start entry stays open after a failed load.
  if (core_ns::session_core().prog_loaded) core_ns::unload_prog_library();
  return false;
}

// If the vector can't be read, the register keeps its value and no error is raised.
void start_at_reset_vector(bool flash_bytes) {
  const std::uint32_t address = reset_vector_address(flash_bytes);
  if (address == 0) return;
  std::uint16_t vector = 0;
  if (core_ns::forward_read_data_word(address, &vector) == 0)
    core_ns::forward_set_register(kResetVectorRegister, vector);
}

bool program_downloaded_image() {
  core_ns::SessionCore& core = core_ns::session_core();
  // Cleared before the empty-image return, so ranges from an earlier download never remain.
  core.verified_ranges.clear();
  if (image_is_empty()) {
    host_status_writeln("Warning: No data was programmed in FLASH");
    return true;
  }
  const bool flash_bytes = image_has_flash_bytes();
  // Flash bytes alone are not enough: in other debug modes they are written with the rest by
  // write_non_flash_bytes and no library is loaded.
  const bool programs = in_circuit_debug() && flash_bytes;
  if (programs) {
    // Checked before the library is opened, so a mismatch ends the download with nothing erased or
    // written.
    if (identity_mismatch()) {
      hostlink::KVShowMessage(
          "Error due to SDID Mismatch. Please select the proper device to program this part.");
      engine::push_target_state(engine::tgt_Error, "Error During Flash Programming: SDID Mismatch.");
      return false;
    }
    program_flash_bytes();
  }
  // Runs even if programming failed, since the error code is looked at only further down.
  const bool written = write_non_flash_bytes();
  core_ns::forward_internal_refresh_cpu_values();
  // Follows the writes because the vector is read back from the target, where this download may
  // just have put it.
  start_at_reset_vector(flash_bytes);
  engine::push_target_state(engine::tgt_Reset, "");
  if (!programs) return true;
  if (!programming_outcome()) return false;
  // Run only once the flash is checked and the RAM bytes are in place.
  if (run_after_programming() && written && image_has_ram_bytes()) core_ns::forward_target_resume();
  return true;
}

// The emptiness test comes first, so an empty image gives false without the warning that
// program_downloaded_image would print.
bool program_image_if_loaded() { return !image_is_empty() && program_downloaded_image(); }

}  // namespace kv::sessionlib
