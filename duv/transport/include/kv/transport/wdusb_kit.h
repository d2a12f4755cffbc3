// The USB driver kit's library, bound by file name, and the request and
// reply frames moved over its bulk transfers. This build compiles the path
// but nothing starts it: every device is served by libusb.
//
// While the kit is not loaded a bulk transfer reports kKitNotLoadedStatus,
// never success, so no caller mistakes a missing library for a transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::transport {

using WDU_DEVICE_HANDLE = void*;

inline constexpr std::size_t kKitEntryCount = 38;
inline constexpr std::size_t kKitRequiredEntryCount = 30;
inline constexpr std::uint32_t kKitStatusSuccess = 0;
inline constexpr std::uint32_t kKitStatusTimeout = 0x20000015;
inline constexpr std::uint32_t kKitNotLoadedStatus = 0xFFFFFFFF;
inline constexpr std::uint32_t kKitRequestPipe = 2;
inline constexpr std::uint32_t kKitReplyPipe = 0x81;
inline constexpr std::size_t kKitFrameBufferSize = 1280;
inline constexpr std::int64_t kKitRetryFirstWaitUs = 100;
inline constexpr std::int64_t kKitRetryWaitStepUs = 10;

bool load_windriver_usb_library(const std::string& file_name);
void unload_windriver_usb_library();
bool kit_loaded();
// How many of the 38 entries are bound.
std::size_t kit_bound_entry_count();
const std::string& kit_library_name();
// The start of the path: the support folder's and the system's copies of
// the two library versions, newest first.
bool start_windriver_usb_path();
void end_windriver_usb_path();

const char* wdu_stat2str(std::uint32_t status);
std::uint32_t wdu_set_interface(WDU_DEVICE_HANDLE device, std::uint32_t interface_number,
                                std::uint32_t alternate);
std::uint32_t wdu_reset_pipe(WDU_DEVICE_HANDLE device, std::uint32_t pipe);
std::uint32_t wdu_transfer_bulk(WDU_DEVICE_HANDLE device, std::uint32_t pipe, std::uint32_t read,
                                std::uint32_t options, void* buffer, std::uint32_t size, std::uint32_t& moved,
                                std::uint32_t timeout_ms);
void wdu_uninit(WDU_DEVICE_HANDLE device);

std::uint32_t wdusb_transfer_retry(WDU_DEVICE_HANDLE device, std::uint32_t pipe, std::uint32_t read,
                                   std::uint32_t options, void* buffer, std::uint32_t size,
                                   std::uint32_t& moved, std::uint32_t timeout_ms);
bool wdusb_send_packet(WDU_DEVICE_HANDLE device, const std::uint8_t* payload, std::size_t length);
bool wdusb_receive_packet(WDU_DEVICE_HANDLE device, std::uint8_t* destination, std::size_t& length,
                          std::uint32_t timeout_ms);
std::uint32_t wdusb_read_bulk(WDU_DEVICE_HANDLE device, std::uint8_t* destination, std::uint32_t length,
                              std::uint32_t& got, std::uint32_t timeout_ms, std::uint32_t chunk);
void wdusb_close_device();
std::uint32_t kit_last_status();
WDU_DEVICE_HANDLE kit_device_handle();
void set_kit_device_handle(WDU_DEVICE_HANDLE device);

void wdusb_log(const std::string& text);
void wdusb_show_and_log(const std::string& text);

}  // namespace kv::transport
