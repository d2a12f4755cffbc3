// The parallel-port kernel driver: opens its device for one port, maps the
// port card's register regions, reads the BIOS table of LPT base ports and
// gives 32-bit access to regions 1, 3 and 4.
//
// Every open that succeeds becomes the current device (requests go to it)
// and closes the handle left open by the previous open of the same device
// number, so a rebuild of the port table leaks nothing while the regions of
// the other devices stay mapped. An open answers success only when a device
// is open and its regions are mapped.
#pragma once

#include <array>
#include <cstdint>

namespace kv::parport {

inline constexpr std::uint32_t kKvdrvSuccess = 1;
inline constexpr std::uint32_t kKvdrvMapFailed = 33;
inline constexpr std::uint32_t kKvdrvControlFailed = 36;
inline constexpr std::uint32_t kKvdrvNotAvailable = 38;  // under WOW64, or no device open
inline constexpr std::uint32_t kKvdrvOpenFailed = 39;

// windows_os_kind answers.
inline constexpr std::int32_t kWindows9x = 2;
inline constexpr std::int32_t kWindowsNt = 4;
inline constexpr std::int32_t kWindowsOther = 5;

// Region1 to Region4 (index 0 to 3): the mapped addresses of the device
// opened last. The port layer copies them after each open and writes them
// back to select a device before it uses the register accessors.
using KvdrvRegions = std::array<std::uint32_t, 4>;
KvdrvRegions& kvdrv_regions();

std::int32_t windows_os_kind();

// n: the 1-based device number (1 to 9; the device name carries its digit).
// 1 on success; 33 when the device opened but its regions did not map; 38
// under WOW64 or on a system that is neither 95/98 nor NT; 39 when the
// device did not open.
std::uint32_t kvdrv_open(std::int32_t n);
// 1, or 33 (zero region addresses); 33 under WOW64.
std::uint32_t kvdrv_map_regions();
// The base of LPT n (1 to 3) into `base`. The table is read once, through the
// current device; 38 when no device is open, 33 when the read failed (the
// next call tries again).
std::uint32_t kvdrv_read_bios_lpt_base(std::uint16_t& base, std::int32_t n);
// 1, or 36 when the driver refused; 38 under WOW64 or without a device.
std::uint32_t kvdrv_control();
std::uint32_t kvdrv_last_status();

// One 32-bit word at the current region address; an address of 0 makes a
// write do nothing and a read give 0.
void kvdrv_write_region1(std::uint32_t value);
std::uint32_t kvdrv_read_region1();
void kvdrv_write_region3(std::uint32_t value);
std::uint32_t kvdrv_read_region3();
void kvdrv_write_region4(std::uint32_t value);
std::uint32_t kvdrv_read_region4();

}  // namespace kv::parport
