// The update steps of this library behind the firmware-writer seam.
#include "kv/probe/boot_regions.h"
#include "kv/probe/firmware_writers.h"
#include "kv/probe/probe_logic.h"
#include "kv/probe/programmer_update.h"
#include "programmer_steps.h"
#include "update_flow_state.h"

namespace kv::probe {
namespace {

// Forwards each step of the FirmwareWriters interface to a free function of the probe library and
// passes its success flag back. The class has no data of its own, so one shared object serves all
// callers.
class ProbeFirmwareWriters final : public FirmwareWriters {
 public:
  // The qualified name is needed: unqualified, the call would find this member and recurse
  // forever.
  bool update_embedded_probe_firmware() override { return kv::probe::update_embedded_probe_firmware(); }
  bool update_boot_region(std::uint8_t kind) override { return kv::probe::update_boot_region(kind); }
  bool write_programmer_image() override { return write_programmer_classic_image(); }
  bool run_programmer_kernel_update() override { return run_programmer_kernel_path(); }
  bool update_programmer_logic() override { return update_programmer_fpga(); }
  bool update_probe_logic(std::uint8_t logic_type) override {
    return kv::probe::update_probe_logic(logic_type);
  }
  bool programmer_images_acceptable(std::string& reason) override {
    // An empty text means acceptable; reason is overwritten either way.
    reason = probe_detail::programmer_images_problem(probe_detail::programmer_kernel_path_chosen());
    return reason.empty();
  }
};

}  // namespace

// Built on the first call; callers borrow the reference and must not delete it.
FirmwareWriters& probe_firmware_writers() {
  static ProbeFirmwareWriters writers;
  return writers;
}

}  // namespace kv::probe
