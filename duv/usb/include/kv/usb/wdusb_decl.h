// The library's view of the maker's USB devices reached through libusb (and
// a driver kit's, where the library routes them: usb_kit_route.h):
// which devices are open, which one is current, which serials the library
// wants open; opening by serial, selecting, closing, the transfers on the
// current device, and the libusb load.
//
// The current device holds a probe slot in the shared probe registry from
// its selection until close_usb_devices, which releases the slots of every
// device this list claimed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kv/short_str.h"
#include "kv/usb/usb_device_record.h"
#include "kv/usb/usb_serial_list.h"

namespace kv::usb {

// The list of open devices: a copy of the libusb device access's opened list,
// then the kit's open devices.
const wdusbDeviceObjectArray& usb_device_list();
// The serials the library wants open.
const UsbSerialList& open_usb_serials();
bool usb_library_load_tried();

last_driver_used_type current_usb_device_driver();
ShortStr255 get_current_usb_device_serial();
wdusbDeviceObjectPtr current_usb_device_record();

// Serials are selected in the order given: the last one that opened becomes current.
bool open_usb_devices(kvOpenUsbDeviceOpenOption option, const std::vector<std::string>& serials);
bool open_usb_device_by_serial(kvOpenUsbDeviceOpenOption option, std::string_view serial);
bool select_usb_device(std::string_view serial);
void close_usb_devices();
void refresh_usb_device_list();

// On the current device, through its driver (libusb or the kit's route);
// false without doing anything when there is none.
bool usb_write(const std::uint8_t* buffer, std::size_t length);
bool usb_read(std::span<std::uint8_t> buffer, std::size_t& received, std::uint32_t timeout_ms);
bool usb_read_current_block(std::uint8_t* buffer, std::size_t length, std::uint32_t timeout_ms);
void clear_usb_transfer_status();
std::int32_t usb_last_status();

void try_load_usb_library();
// Closes the devices (releasing their probe slots) and unloads libusb.
void close_usb_library();

}  // namespace kv::usb
