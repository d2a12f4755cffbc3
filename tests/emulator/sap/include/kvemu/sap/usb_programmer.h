// The USB side of an emulated programmer: a framed device of the maker whose
// request payloads (packet type, command bytes) go to the programmer model
// and whose reply payloads are the model's replies. The device itself
// answers the identification request with its identification text.
#pragma once

#include <memory>
#include <string>

#include "kvemu/framed_usb_device.h"
#include "kvemu/sap/programmer_model.h"

namespace kvemu::sap {

inline constexpr std::uint16_t kUsbProgrammerProductId = 0x01;

// The framed device of a programmer of the maker that identifies itself so.
FramedDeviceConfig usb_programmer_config(std::string identification);

// "Kelvane,12,<name>,Rev C": a stand-alone programmer by its model word.
std::shared_ptr<FramedUsbDevice> make_usb_programmer(ProgrammerModel& model, const std::string& name);

}  // namespace kvemu::sap
