/*
 * Builds the emulated probe behind a scripted device: reads the named firmware, if there is one,
 * and hands the image to the core model with a real-time clock.
 */
#include <fstream>
#include <iterator>
#include <vector>

#include "kvemu/cortex_m/usb_probe_with_core.h"
#include "scripted_models.h"

namespace kvemu::standin {

std::shared_ptr<UsbDeviceModel> make_scripted_model(const ScriptedUsbDevice& device,
                                                    const std::string& folder, std::string& error) {
  std::vector<std::uint8_t> image;
  if (!device.firmware.empty()) {
    const std::string path =
        device.firmware.front() == '/' ? device.firmware : folder + "/" + device.firmware;
    std::ifstream file(path, std::ios::binary);
    if (file) image.assign(std::istreambuf_iterator<char>(file), {});
    // One check covers a file that did not open and one of zero bytes. A device that names no
    // firmware skips it and goes on with an empty image.
    if (image.empty()) {
      error = "cannot read the firmware " + path;
      return nullptr;
    }
  }
  // A process of its own, on the real clock: the core keeps pace with it.
  cortex_m::CoreConfig config = cortex_m::usb_probe_m4_config();
  config.clocked = cortex_m::real_time_execution();
  auto model = cortex_m::make_usb_probe_with_core(config, image);
  if (model == nullptr) error = "the firmware does not fit the flash";
  return model;
}

}  // namespace kvemu::standin
