// The logic (FPGA) design of a stand-alone programmer, brought up to the
// design that its firmware carries after every programmer update.
#include <string>

#include "kv/probe/programmer_update.h"
#include "kv/sap/sap_commands.h"
#include "programmer_steps.h"
#include "update_flow_state.h"

namespace kv::probe {
namespace {

using probe_detail::update_status_line;

// Models 11 and 12 carry the second kind of logic device.
std::uint8_t fpga_kind() {
  ethernet::TDeviceInfo info{};
  // Without device info the first kind is assumed.
  if (sap::get_device_info(info) != 0) return 1;
  return info.device_type == 11 || info.device_type == 12 ? 2 : 1;
}

struct FpgaVersions {
  bool read = false;
  ShortStr255 current;
  ShortStr255 update;
};

FpgaVersions read_fpga_versions() {
  FpgaVersions v;
  // Both texts are needed for a comparison, so one failed query makes the whole result unread.
  v.read = sap::get_fpga_version_text(v.current) == 0 && sap::get_fpga_update_version_text(v.update) == 0;
  return v;
}

// Returns false in every case, so that a caller can end with it.
bool fail_and_reset() {
  update_status_line("Failed Updating FPGA design, resetting device.  Please try again.");
  sap::RESETDEVICE(probe_detail::kProgrammerResetWaitMs);
  return false;
}

}  // namespace

bool update_programmer_fpga() {
  update_status_line("Checking FPGA Version ... ");
  const FpgaVersions before = read_fpga_versions();
  if (!before.read) {
    update_status_line("The FPGA versions could not be read.");
    return false;
  }
  update_status_line("FPGA Version is " + before.current.str());
  // An equal or newer running design is a success, and the programmer is not restarted.
  if (compare_version_texts(before.update.view(), before.current.view()) <= 0) return true;
  update_status_line("Updating FPGA version from " + before.current.str() + " to " + before.update.str() +
                     ", please wait up to 60 seconds...");
  if (!sap::start_fpga_update(fpga_kind())) return fail_and_reset();
  // The versions are read again only after a restart, and that second reading decides: the running
  // text must now equal the carried one exactly, so an update that was accepted but did not take
  // is reported as failed.
  if (!probe_detail::reset_programmer()) {
    update_status_line("Failure after resetting device.");
    return false;
  }
  const FpgaVersions after = read_fpga_versions();
  if (!after.read || after.current != after.update) return fail_and_reset();
  update_status_line("Successfully upgraded the FPGA design.");
  return true;
}

}  // namespace kv::probe
