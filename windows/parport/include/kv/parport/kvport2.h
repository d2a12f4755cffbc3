// LPT base ports through the port I/O kit, the second source when the
// kernel driver reports none. Nothing happens under WOW64.
#pragma once

#include <array>
#include <cstdint>

namespace kv::parport {

// The base fields of parallel ports 1 to 9 that the kit may fill.
using LptBases = std::array<std::int32_t, 9>;

// Writes the kit's service key under HKEY_LOCAL_MACHINE when its "Group"
// value is empty or missing, and only when driver_install_allowed().
void kvport2_register_kit_service();
// On NT first enables GiveIO; clears ports 1 to 3 and stores the base of
// every LPT the kit found. False when the kit cannot be loaded or its driver
// is not active (the kit then stays for the next call); true at once when
// the bases were read before.
bool kvport2_read_lpt_bases(LptBases& bases);
// After a successful read: closes the kit's driver and frees the kit.
void kvport2_close();

}  // namespace kv::parport
