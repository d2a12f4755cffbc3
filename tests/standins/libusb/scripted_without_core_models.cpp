// A build without the core models (no Unicorn): a "model=" line plugs nothing.
#include "scripted_models.h"

namespace kvemu::standin {

std::shared_ptr<UsbDeviceModel> make_scripted_model(const ScriptedUsbDevice& device, const std::string&,
                                                    std::string& error) {
  error = "this build has no core models for " + device.model;
  return nullptr;
}

}  // namespace kvemu::standin
