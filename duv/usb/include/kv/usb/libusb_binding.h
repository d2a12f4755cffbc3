// libusb in its 0.1 API, found and loaded at run time and bound entry by
// entry. The wrappers below test `libusb_usable` alone: while the library is
// missing or lacks any entry they give their failure value and call nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kv/usb/libusb_records.h"

namespace kv::usb {

inline constexpr const char* kLibusbFileName = "libusb-0.1.so.4";
// The probe stack's own 0.1 build, which runs on top of libusb 1.0.
inline constexpr const char* kOwnLibusbFileName = "libkv64-0.1.so.4";
inline constexpr const char* kLibusb1FileName = "libusb-1.0.so.0";
inline constexpr std::size_t kLibusbEntryCount = 24;

// The files tried, in order: the own build in the system library folders
// (only with libusb 1.0 present), then libusb 0.1 from the support folder,
// then from the system library folders. Bare names never reach the dynamic
// loader, so LD_LIBRARY_PATH and the loader cache decide nothing; a support
// folder that is not an absolute path is left out.
std::vector<std::string> libusb_search_order(bool libusb1_present);

// load_libusb_from(libusb_search_order(libusb1_available())).
void load_libusb();
// Tries the candidates in order until one file is usable; when none is,
// writes "Unable to load libusb-0.1.so.4" to the status output.
bool load_libusb_from(const std::vector<std::string>& candidates);
// Unloads, then loads the file and binds all entries; each missing entry
// writes "FUNCTION NOT FOUND : " + name. Returns libusb_usable().
bool load_libusb_file(const std::string& file_name);
void unload_libusb();
// Closes every opened device, then unloads.
void close_libusb();
// True when libusb 1.0 can be loaded from the system library folders; it is
// unloaded again at once.
bool libusb1_available();

bool libusb_loaded();
bool libusb_usable();
// The file that was loaded last (empty when none is loaded).
std::string libusb_loaded_path();
// How many of the 24 entries the loaded file provides.
std::size_t libusb_bound_entry_count();

void libusb_init();
int libusb_find_busses();
int libusb_find_devices();
LibusbBus* libusb_get_busses();
LibusbDeviceHandle* libusb_open(LibusbDevice* device);
int libusb_close(LibusbDeviceHandle* handle);
int libusb_bulk_write(LibusbDeviceHandle* handle, int endpoint, const std::uint8_t* bytes, int size,
                      int timeout_ms);
int libusb_bulk_read(LibusbDeviceHandle* handle, int endpoint, std::uint8_t* bytes, int size, int timeout_ms);
int libusb_claim_interface(LibusbDeviceHandle* handle, int interface_number);
int libusb_release_interface(LibusbDeviceHandle* handle, int interface_number);
int libusb_clear_halt(LibusbDeviceHandle* handle, std::uint16_t endpoint);

}  // namespace kv::usb
