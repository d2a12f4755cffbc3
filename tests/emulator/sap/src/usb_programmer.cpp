/*
 * Puts the programmer model behind a framed USB device: an adapter splits each payload into packet
 * type and command, and the model's reply goes back through the device.
 */
#include "kvemu/sap/usb_programmer.h"

#include <utility>

namespace kvemu::sap {
namespace {

constexpr std::uint16_t kVendorId = 0x4B56;
constexpr std::uint16_t kRelease = 0x0100;

class ProgrammerPayloads final : public FramePayloadHandler {
 public:
  explicit ProgrammerPayloads(ProgrammerModel& model) : model_(model) {}
  std::optional<std::vector<std::uint8_t>> handle_request(std::span<const std::uint8_t> payload) override {
    if (payload.empty()) return std::nullopt;
    // Only the reply is passed on, so an unheard request and one without data look the same here.
    return model_.handle(payload[0], payload.subspan(1)).reply;
  }

 private:
  // Held by reference, so the model must outlive the device.
  ProgrammerModel& model_;
};

}  // namespace

FramedDeviceConfig usb_programmer_config(std::string identification) {
  FramedDeviceConfig config;
  config.vendor_id = kVendorId;
  config.product_id = kUsbProgrammerProductId;
  config.release = kRelease;
  config.identification = std::move(identification);
  return config;
}

std::shared_ptr<FramedUsbDevice> make_usb_programmer(ProgrammerModel& model, const std::string& name) {
  auto device = std::make_shared<FramedUsbDevice>(usb_programmer_config("Kelvane,12," + name + ",Rev C"));
  device->set_payload_handler(std::make_shared<ProgrammerPayloads>(model));
  return device;
}

}  // namespace kvemu::sap
