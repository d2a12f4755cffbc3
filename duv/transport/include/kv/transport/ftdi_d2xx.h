// The D2XX library of FTDI-based USB probes, bound by file name at run time.
// This build names no file, so no FTDI device is ever listed; with a library
// loaded the operations work as on the platforms that have one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kv/short_str.h"

namespace kv::transport {

inline constexpr std::uint32_t kFtStatusOk = 0;
// Every wrapper's status while the library or its entry is missing.
inline constexpr std::uint32_t kFtStatusNotLoaded = 7;
inline constexpr std::size_t kFtdiEntryCount = 25;
inline constexpr std::int32_t kFtdiMaxDevices = 19;
inline constexpr std::size_t kFtdiNameLimit = 49;
inline constexpr std::uint32_t kFtdiTimeoutMs = 3000;
inline constexpr std::string_view kFtdiMissingEntrySuffix = " not found in Kelvane USB-FTDI DLL.";
inline constexpr std::string_view kFtdiProbeDescriptionPrefix = "USB <->";

bool load_ftdi_library(const std::string& file_name);
void unload_ftdi_library();
bool ftdi_loaded();
// How many of the 25 entries are bound.
std::size_t ftdi_bound_entry_count();

std::uint32_t GetFTDeviceCount(std::uint32_t& count);
std::uint32_t GetFTDeviceSerialNo(std::uint32_t index, ShortStr255& serial);
std::uint32_t GetFTDeviceDescription(std::uint32_t index, ShortStr255& description);
std::uint32_t Open_USB_Device_By_Serial_Number(std::string_view serial);

void enumerate_ftdi_devices(std::string_view serial_prefix, std::string_view description_prefix);
// Runs the enumeration first when none ran yet (an empty step in this build).
std::int32_t ftdi_device_count();
ShortStr255 ftdi_serial(std::int32_t n);
ShortStr255 ftdi_description(std::int32_t n);

bool ftdi_open_device(std::int32_t n);
void ftdi_close_device();
bool ftdi_device_open();
void ftdi_purge_device();
std::int32_t ftdi_queue_count();
std::uint32_t ftdi_read(std::uint32_t n);
std::uint32_t ftdi_write(std::uint32_t n);
std::uint32_t ftdi_last_status();

// The unit's end: close the device, unload the library.
void finalize_ftdi_unit();

}  // namespace kv::transport
