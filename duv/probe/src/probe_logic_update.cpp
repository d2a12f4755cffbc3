// The logic step of an FX probe's update: the programmer of its logic
// device through initialise, erase, program, verify and finalise.
#include <memory>

#include "kv/probe/probe_logic.h"
#include "kv/probe/probe_protocol.h"
#include "kv/time_base.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"
#include "update_flow_state.h"

using kv::transport::TransportKind;
using kv::transport::usb_probe_subtype;
using kv::transport::usbtethra_subtype_type;

namespace kv::probe {
namespace {

using probe_detail::update_status_line;

// Runs the logic device of an FX USB probe through five stages in a fixed order, reporting
// progress on the status line. update_probe_logic checks the open port, takes a programmer object
// from programmer_for and passes each stage's result through step, so the first failure ends the
// run. Types 0 and 1 share one programmer class with a different flag, and an unknown type gives
// null.
std::unique_ptr<TCPLD_programmer> programmer_for(std::uint8_t logic_type) {
  switch (logic_type) {
    case 0:
      return std::make_unique<TMAXII_programmer>(false);
    case 1:
      return std::make_unique<TMAXII_programmer>(true);
    case 2:
      return std::make_unique<TMAX10_programmer>();
    default:
      return nullptr;
  }
}

bool step(bool done, std::string_view failure) {
  if (!done) update_status_line(failure);
  return done;
}

}  // namespace

void delay_milliseconds(std::uint32_t ms) {
  // The product must fit a signed 32-bit count, so ms may be at most 2,147,483.
  delay_in_microseconds_no_async(static_cast<std::int32_t>(ms * 1000));
}

bool update_probe_logic(std::uint8_t logic_type) {
  // Any other port is refused before a status line is written.
  if (probe_transport_kind() != TransportKind::usb_probe ||
      usb_probe_subtype() != usbtethra_subtype_type::subtype_universal_fx)
    return false;
  update_status_line("Updating Tethra FX Logic, please wait ...");
  const std::unique_ptr<TCPLD_programmer> logic = programmer_for(logic_type);
  if (!logic) {
    update_status_line("Error: Unknown Logic Type");
    return false;
  }
  // A failed stage returns at once, so later stages, FinalizeLogic included, do not run; the
  // unique_ptr frees the programmer on every return.
  if (!step(logic->InitializeLogic(), "Failed initializing logic")) return false;
  update_status_line("Erasing Logic ...");
  if (!step(logic->EraseLogic(), "Failed erasing logic")) return false;
  update_status_line("Programming Logic Arrays (can take up to 30 seconds)...");
  if (!step(logic->ProgramLogic(), "Failed programming logic")) return false;
  update_status_line("Verifying Logic Arrays (can take up to 30 seconds)...");
  if (!step(logic->VerifyLogic(), "Failed verifying logic")) return false;
  update_status_line("Finalizing Logic");
  if (!step(logic->FinalizeLogic(), "Failed finalizing logic")) return false;
  update_status_line("Success.");
  return true;
}

}  // namespace kv::probe
