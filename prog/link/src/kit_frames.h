// The pipe frames without the checks of the exported routines: the attach
// handler asks a device that is not open yet, before the driver handle is known.
#pragma once

#include <cstdint>
#include <span>

#include "kv/usb/usb_device_record.h"

namespace kv::prog::kit_detail {

bool write_frame(const usb::wdusbDeviceObject& device, const std::uint8_t* data, std::uint32_t n);
bool read_frame(const usb::wdusbDeviceObject& device, std::span<std::uint8_t> buffer, std::uint32_t& n,
                std::uint32_t timeout_ms);

}  // namespace kv::prog::kit_detail
