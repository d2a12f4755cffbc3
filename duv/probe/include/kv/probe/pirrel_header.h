// The types the probe-firmware library's entries pass and return.
#pragma once

#include <cstdint>

namespace kv::probe {

// The library entries return a bare std::uint8_t, which compares directly with these unscoped
// values but needs a cast to become one. The values count up from 0, so pirrel_error_usb_transport
// is 5, and a name inserted midway would renumber those after it.
enum PirrelErrT : std::uint8_t {
  pirrel_error_ok = 0,
  pirrel_error_fail,
  pirrel_error_invalid_parameter,
  pirrel_error_invalid_target,
  pirrel_error_not_supported,
  pirrel_error_usb_transport,
  pirrel_error_cmd_failed,
  pirrel_error_bdm_not_enabled,
  // This is 8; a status byte can also hold 9 to 255, which have no name here.
  pirrel_error_undefined,
};

enum TargetT : std::uint8_t {
  eTvxV234 = 0,
  eTvxV1,
  eZunfo,
  ePikra,
  eMirtok,
  eDSC,
  // The unknown type sits mid-list at 6, so a range check alone does not exclude it.
  eCoreTypeUnknown,
  eNorvid,
  ePPC,
  eDravin,
  // End marker, 10 here: one above the last target, eDravin at 9.
  eAlwaysKeepMeLastTarget,
};

// The end marker is 2, the number of kinds before it.
enum FirmwareT : std::uint8_t { eGeneric = 0, eEmbeddedGeneric, eAlwaysKeepMeLastFirmware };

// Entry signatures, as the library exports them (C calling convention).
extern "C" {
using pirrel_void_fn = void();
using pirrel_open_fn = std::uint8_t(std::uint8_t device_index);
using pirrel_close_fn = std::uint8_t();
using pirrel_init_fn = std::uint8_t();
using pirrel_init_hardware_fn = std::uint8_t();
using pirrel_exchange_fn = std::uint8_t(std::uint8_t command, std::int32_t* length, std::uint8_t* data);
using pirrel_get_version_fn = std::uint8_t(std::uint8_t* buffer);
using pirrel_bootloader_open_fn = std::uint8_t(std::uint8_t zero);
using pirrel_erase_fn = std::uint8_t(std::uint32_t first, std::uint32_t last);
using pirrel_block_fn = std::uint8_t(std::uint32_t address, std::uint32_t count, std::uint8_t* bytes);
using pirrel_set_speed_fn = std::uint8_t(std::uint32_t speed);
using pirrel_get_speed_fn = std::uint8_t(std::uint32_t* speed);
using pirrel_target_reset_fn = std::uint8_t(std::uint8_t reset_kind);
using pirrel_target_fn = std::uint8_t();
// Two access bytes (access size and memory space), the target address, the data, the byte count.
using pirrel_memory_fn = std::uint8_t(std::uint8_t first, std::uint8_t second, std::uint32_t address,
                                      std::uint8_t* data, std::uint32_t count);
}

// Bit 1 selects a hard reset and bit 0 normal mode, so hard to normal is 2 + 1 = 3.
enum ResetT : std::uint8_t {
  eSoftReset_to_DebugMode = 0,
  eSoftReset_to_NormalMode = 1,
  eHardReset_to_DebugMode = 2,
  eHardReset_to_NormalMode = 3,
};

}  // namespace kv::probe
