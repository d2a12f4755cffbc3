// BM, BR, EB, EW, EM, EN, ER and EO, with the preserve ranges around an
// erase, the mass erase and the mapping of ranges onto sectors.
#pragma once

#include <cstdint>

namespace kv::prog::program {

// False for a command that is no blank-check or erase command.
bool run_erase_command(std::uint16_t command);

// The saved bytes of every PRESERVE_RANGE= around a module erase. Data
// whose re-programming did not happen (a failed reload after the erase) is
// kept for the next erase rather than read again from the erased flash.
void preserve_before_erase(bool module_erase);
void reprogram_preserved();
bool preserved_data_pending();
// After a CM: what a failed reload left waiting goes back into the flash.
void reprogram_pending_data();

// The erase-range list (user addresses) onto the sector-erase list (module
// addresses); false, with the list emptied, when a sector is protected.
bool map_ranges_to_sectors();
// The device description's "flashmemoryprotection": flash access control.
bool device_has_flash_access_control();
// The image's runs in the module outside preserved and keep-out ranges into the erase-range list.
bool collect_object_ranges();

inline constexpr std::int32_t kEraseFailed = 24;

}  // namespace kv::prog::program
