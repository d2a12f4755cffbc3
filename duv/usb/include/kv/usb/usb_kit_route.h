// USB devices that a driver kit has taken over, beside those of libusb: the
// library that starts the kit links its own usb_kit_route source in place of
// this unit's, which knows no kit (no devices, every transfer fails).
//
// The device list shows these records with driver LDU_windriver; the
// transfers on such a current device come here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kv/usb/usb_device_record.h"

namespace kv::usb {

// A copy of the kit's taken-over devices, open ones only.
wdusbDeviceObjectArray kit_route_devices();
bool kit_route_write(const wdusbDeviceObject& device, const std::uint8_t* data, std::size_t length);
bool kit_route_read(const wdusbDeviceObject& device, std::span<std::uint8_t> buffer, std::size_t& received,
                    std::uint32_t timeout_ms);
bool kit_route_read_block(const wdusbDeviceObject& device, std::uint8_t* buffer, std::size_t length,
                          std::uint32_t timeout_ms);

}  // namespace kv::usb
