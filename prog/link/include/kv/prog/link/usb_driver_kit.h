// USB probes through the driver kit as this library reaches them: the
// driver start with its match and event tables, the attach and detach
// handlers the kit calls on its own thread, the start for given serials, and
// the pipe frames with both marker sets.
//
// A record of these lists carries the kit's handle in its handle field
// (kit_handle_of); the lists never reach the libusb side. The kit's thread
// changes them while the caller reads: every access goes through a lock, and
// readers get copies.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kv/transport/wdapi_abi.h"
#include "kv/usb/usb_device_record.h"

namespace kv::prog {

inline constexpr std::uint32_t kKitTransferTooLarge = 0x20000005;
inline constexpr std::uint32_t kKitWriteTimeoutMs = 5000;
inline constexpr std::uint32_t kKitIdentityTimeoutMs = 250;
inline constexpr std::uint32_t kAttachDelayAfterStartMs = 1000;
inline constexpr const char* kNilDeviceText = "Error - usb transmission with nil pointer for device.";

WD_HANDLE kit_handle_of(const usb::wdusbDeviceObject& device);

// The support folder's and the bare names of the two kit versions, newest first.
void load_usb_driver_kit();
void start_usb_driver();
// True when as many devices were taken over as serials listed (duplicates count).
bool start_usb_driver_for_serials(const std::vector<std::string>& serials);
void stop_usb_driver();
void close_usb_driver_kit();

// The kit's callbacks: -1 takes the device, 0 leaves it.
int usb_attach_handler(WD_HANDLE device, const WDU_DEVICE_INFO* info, void* context);
void usb_detach_handler(WD_HANDLE device, void* context);
bool attach_in_progress();

usb::wdusbDeviceObjectArray enumerated_kit_devices();
usb::wdusbDeviceObjectArray attached_kit_devices();

// Frames of up to 1276 payload bytes; a longer write is refused whole.
bool usb_pipe_write(const usb::wdusbDeviceObject* device, const std::uint8_t* data, std::uint32_t n);
// The reply's payload into `buffer`; a length beyond what arrived or beyond
// the buffer fails the read.
bool usb_pipe_read(const usb::wdusbDeviceObject* device, std::span<std::uint8_t> buffer, std::uint32_t& n,
                   std::uint32_t timeout_ms);
bool usb_read_block(const usb::wdusbDeviceObject* device, std::uint8_t* buffer, std::int32_t n,
                    std::uint32_t timeout_ms);
void drain_usb_input(usb::wdusbDeviceObject& device);

std::int32_t find_device_by_serial(std::string_view serial, usb::wdusbDeviceObjectArray list);
std::int32_t find_device_by_handle(WD_HANDLE handle, usb::wdusbDeviceObjectArray list);

void clear_usb_status();
std::uint32_t get_usb_status();
void set_attach_delay(std::uint32_t ms);

}  // namespace kv::prog
