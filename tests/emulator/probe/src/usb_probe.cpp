#include "kvemu/probe/usb_probe.h"

namespace kvemu {

std::shared_ptr<FramedUsbDevice> make_usb_probe(std::shared_ptr<ProbeModel> probe,
                                                std::string identification) {
  FramedDeviceConfig framed;
  framed.vendor_id = 0x4B56;
  framed.product_id = 0x10;
  framed.release = 0x0100;
  framed.identification = std::move(identification);
  auto device = std::make_shared<FramedUsbDevice>(framed);
  device->set_payload_handler(std::move(probe));
  return device;
}

}  // namespace kvemu
