// One classic update attempt: the order of its steps, whichever unit writes
// the probe.
#include "kv/probe/firmware_image.h"
#include "kv/probe/firmware_writers.h"
#include "kv/probe/update_block.h"
#include "kv/sap/sap_commands.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"
#include "update_flow_state.h"

using kv::sap::check_device_identity;
using kv::transport::TransportKind;

namespace kv::probe {
namespace {

FirmwareWriters* writers() { return firmware_writers(); }

namespace detail = probe_detail;

constexpr std::uint8_t kFirmwareLogic = 0;

bool fail() {
  detail::report_update_failure();
  return false;
}

// Only 0 from the identity check lets the attempt go on; another result stops it before the image
// is written.
bool prepare_programmer() {
  if (check_device_identity() == 0) return true;
  detail::update_status_line("Error. Check Port, Power, and Connections.");
  return false;
}

// The image of the latest path, loaded and written into the probe.
bool write_latest_image(bool usb) {
  if (!load_firmware_image(detail::update_flow_state().latest.path.view())) {
    detail::update_status_line("Cant find Update file.");
    return false;
  }
  detail::update_status_line("Success.");
  return usb ? rewrite_usb_probe_update_block() : writers() && writers()->write_programmer_image();
}

// A USB probe that is no FX kit has no logic to write and counts as done. The other cases fail
// when no writers are installed.
bool update_logic(bool usb) {
  if (!usb) return writers() && writers()->update_programmer_logic();
  return !fx_kit_probe() || (writers() && writers()->update_probe_logic(kFirmwareLogic));
}

}  // namespace

namespace probe_detail {

// Version 0 means the third pattern matched no file, so two empty results do not count as a match.
bool programmer_kernel_path_chosen() {
  const auto& s = update_flow_state();
  return s.third.version != 0 && s.latest.version == s.third.version;
}

bool update_probe_firmware() {
  const auto& s = update_flow_state();
  if (s.latest.version == 0) return false;
  const bool usb = s.transport == TransportKind::usb_probe;
  // This path returns the writer's result directly: no start notice, no finish message and no link
  // reset from here.
  if (usb && probe_driven_by_library()) return writers() && writers()->update_embedded_probe_firmware();
  show_old_firmware_notice("Application");
  update_status_line(kUpdateBannerLine);
  update_status_line(" ");
  // From here on a failed step leaves through fail(), which sends the failure message and resets
  // the probe link.
  if (!(usb ? prepare_usb_probe_update() : prepare_programmer())) return fail();
  update_status_line("");
  update_status_line("Loading new Firmware data ...");
  const bool kernel_path = !usb && programmer_kernel_path_chosen();
  const bool written =
      kernel_path ? writers() && writers()->run_programmer_kernel_update() : write_latest_image(usb);
  if (!written) return fail();
  update_status_line("Success.");
  update_status_line(" ");
  // Logic comes last, so a failure here reports the whole attempt as failed although the firmware
  // step has already succeeded.
  if (!update_logic(usb)) return fail();
  update_status_line(" ");
  update_status_line("All steps completed successfully.");
  report_update_success();
  return true;
}

}  // namespace probe_detail
}  // namespace kv::probe
