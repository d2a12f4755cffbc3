// The update steps that write a probe other than through the USB probe's
// own update-block commands: the stand-alone programmer's images and logic,
// the embedded firmware and boot regions of the probe-firmware library's
// probes, and the probe logic of the FX probes. The update flow offers an
// update that needs one of them only while writers are installed; without
// them such a probe is left as it is.
#pragma once

#include <cstdint>
#include <string>

namespace kv::probe {

class FirmwareWriters {
 public:
  virtual ~FirmwareWriters() = default;
  // The whole update of a probe driven through the probe-firmware library.
  virtual bool update_embedded_probe_firmware() = 0;
  // One boot region of a probe with extended firmware (update kinds 1 to 6).
  virtual bool update_boot_region(std::uint8_t kind) = 0;
  // The programmer's image in the object-data list, written the classic way.
  virtual bool write_programmer_image() = 0;
  // The programmer's kernel path, which loads its own images.
  virtual bool run_programmer_kernel_update() = 0;
  virtual bool update_programmer_logic() = 0;
  // Whether every image the programmer update would write can be written;
  // `reason` tells why not. Asked before the programmer is touched.
  virtual bool programmer_images_acceptable(std::string& reason) = 0;
  // The probe logic carried in the image of an FX probe.
  virtual bool update_probe_logic(std::uint8_t logic_type) = 0;
};

// The writers of this library (kv/probe/boot_regions.h, programmer_update.h,
// probe_logic.h), which the debug library's assembly installs.
FirmwareWriters& probe_firmware_writers();

// nullptr when none are installed. The installed writers are not unit state:
// reset_all_units() leaves them to their ScopedFirmwareWriters.
FirmwareWriters* firmware_writers();
// Returns the previous writers.
FirmwareWriters* set_firmware_writers(FirmwareWriters* writers);

class ScopedFirmwareWriters {
 public:
  explicit ScopedFirmwareWriters(FirmwareWriters& writers) : previous_(set_firmware_writers(&writers)) {}
  ~ScopedFirmwareWriters() { set_firmware_writers(previous_); }
  ScopedFirmwareWriters(const ScopedFirmwareWriters&) = delete;
  ScopedFirmwareWriters& operator=(const ScopedFirmwareWriters&) = delete;

 private:
  FirmwareWriters* previous_;
};

}  // namespace kv::probe
