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
  // A restarting probe leaves the bus: the requests of the next tries find nobody.
  probe->set_restart_listener([weak = std::weak_ptr<FramedUsbDevice>(device), probe = probe.get()] {
    if (const auto d = weak.lock()) d->ignore_requests(probe->config().requests_missed_while_restarting);
  });
  device->set_payload_handler(std::move(probe));
  return device;
}

}  // namespace kvemu
