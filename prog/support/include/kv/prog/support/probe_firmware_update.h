// The probe firmware update as this library runs it (over the shared update
// flow of kv/probe/firmware_update.h): the check-and-update entry for the
// connected probe, the unit's end and
// the image reader's CRC-32 steps.
//
// Images are taken only from trusted folders and only when every record
// passed its checks (the shared flow's rules); this library shows no notice
// about an outdated on-board debug interface and never ends the program
// there. Its progress steps reach the host's progress callback and notice,
// not the status lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kv::prog {

// 1 when the probe was updated, 0 when no update was done (equal or newer
// firmware, no image, given up after two failed attempts, firmware family 3
// or above). `device_text` is the probe's version text shown to the user.
std::uint8_t reset_halberd_probe(std::string_view device_text);

// When the library ends: no progress callback is left behind.
void finalize_update_unit();

// Reflected CRC-32 (IEEE 802.3) steps; start value and final inversion are the caller's.
std::uint32_t crc32_step(std::uint8_t byte, std::uint32_t crc);
void crc32_block(const std::uint8_t* block, std::size_t length, std::uint32_t& crc);

}  // namespace kv::prog
