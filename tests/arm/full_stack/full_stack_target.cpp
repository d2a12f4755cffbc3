#include "full_stack_target.h"

#include "kv/arm/arm_core_model.h"
#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_queue.h"
#include "kv/assembly/debug_library.h"
#include "kv/host_settings.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/shared_probe_registry.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/usb/wdusb_decl.h"
#include "kvemu/probe/probe_model.h"
#include "kvemu/probe/usb_probe.h"

using namespace kv::arm;
using namespace kv::probe;
using namespace kv::registry;
using namespace kv::transport;

namespace kv::testing {

FullStackTarget::FullStackTarget() {
  init_shared_probe_registry();
  sandbox_.host.install();
  EXPECT_TRUE(set_support_folder_override(support_.path()));
  assembly::assemble_debug_library();
}

FullStackTarget::~FullStackTarget() {
  close_port_driver();
  usb::close_usb_library();
  finalize_shared_probe_registry();
}

EmulatedProbe::EmulatedProbe(FullStackConfig config)
    : target(std::make_unique<kvemu::arm::EmulatedTarget>(std::move(config.target))),
      adapter(std::make_shared<kvemu::arm::ProbeShiftAdapter>(*target)) {
  // The initializer list moved only config.target away, so the extra ports are still there to hand
  // over.
  for (auto& [number, ap] : config.extra_aps) target->debug_port().attach_ap(number, std::move(ap));
  auto probe = std::make_shared<kvemu::ProbeModel>();
  probe->set_shift_engine(adapter);
  device = kvemu::make_usb_probe(probe);
}

::testing::AssertionResult FullStackTarget::open(FullStackConfig config) {
  // The protocol has to be set before RESET_CABLE, which makes contact with it.
  connection_settings().debug_mode = config.protocol;
  set_dap_protocol(config.protocol);
  probe_ = std::make_unique<EmulatedProbe>(std::move(config));
  standin_.registry().plug(1, probe_->device);
  invalidate_port_list();
  refresh_port_list();
  if (!LOAD_PORT_DRIVER(21)) return ::testing::AssertionFailure() << "the port driver did not load";
  if (probe_transport_kind() != TransportKind::usb_probe) {
    return ::testing::AssertionFailure()
           << "transport kind " << static_cast<int>(probe_transport_kind()) << ", not USB";
  }
  RESET_CABLE();
  if (!hs_error_good()) return ::testing::AssertionFailure() << "the cable reset found no probe";
  return ::testing::AssertionSuccess();
}

int FullStackTarget::output_lines_with(const std::string& text) const {
  int n = 0;
  // Adds 1 per matching line, however often the text occurs in it.
  for (const std::string& line : sandbox_.host.output()) n += line.find(text) != std::string::npos;
  return n;
}

}  // namespace kv::testing
