// The USB driver kit's library, bound by file name, the registration of the
// maker's devices with it, and the request and reply frames moved over its
// bulk transfers. This build compiles the path but nothing starts it: every
// device is served by libusb.
//
// While the kit is not loaded a bulk transfer reports kKitNotLoadedStatus,
// never success, so no caller mistakes a missing library for a transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kv/short_str.h"
#include "kv/usb/usb_device_record.h"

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

// Registers the maker's devices with the kit and waits for their arrivals:
// each arriving device is identified as on the libusb path (interface,
// pipes reset, identification, network address of a programmer) and listed
// in the kit's found list, and in its opened list when its serial is wanted;
// the last device opened is the one in use. True when the kit registered
// and every wanted serial opened; a kit that does not register writes a
// notice to the status output.
bool open_kit_devices(const std::vector<std::string>& serials);
const usb::wdusbDeviceObjectArray& kit_found_devices();
const usb::wdusbDeviceObjectArray& kit_opened_devices();
// The kit's handle of opened entry n (1-based); null when there is none.
WDU_DEVICE_HANDLE kit_opened_handle(std::int32_t n);

// Java-link request 11/1: the stored network addresses, for the host. The
// host's answer (three numbers and a text) is kept and used for nothing.
struct NetworkPortsAnswer {
  std::uint16_t values[3] = {};
  ShortStr255 text;
};
bool javalink_report_network_ports();
const NetworkPortsAnswer& network_ports_answer();

}  // namespace kv::transport
