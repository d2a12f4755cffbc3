#include "kv/assembly/common_hooks.h"

#include <cstdint>
#include <utility>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/armv8.h"
#include "kv/arm/cortex_a.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_queue.h"
#include "kv/arm/vector_core.h"
#include "kv/current_core.h"
#include "kv/probe/firmware_update.h"
#include "kv/probe/firmware_writers.h"
#include "kv/probe/object_file_loader.h"
#include "kv/probe/pirrel_binding.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_hooks.h"
#include "kv/probe/probe_protocol.h"
#include "kv/transport/transport_hooks.h"

using kv::arm::arm_select_core;
using kv::arm::armv8_family;
using kv::arm::CoreFamilyKind;
using kv::arm::cortex_a_family;
using kv::arm::cortex_m_family;
using kv::arm::install_cortex_m_device_name_lists;
using kv::arm::kDapProtocolJtag;
using kv::arm::kDapProtocolSwd;
using kv::arm::send_shift_pattern_table;
using kv::arm::set_core_family;
using kv::arm::set_dap_protocol;
using kv::arm::set_jtag_chain_override;
using kv::arm::set_jtag_numbits_pre_ir_override;
using kv::arm::set_jtag_tap_num_override;
using kv::arm::vector_core_family;
using kv::probe::firmware_update_given_up;
using kv::probe::hs_error_good;
using kv::probe::install_probe_layer_hooks;
using kv::probe::pirrel_probe_firmware_devices;
using kv::probe::probe_firmware_writers;
using kv::probe::probe_update_performed;
using kv::probe::ProbeLayerHooks;
using kv::probe::set_firmware_writers;
using kv::probe::set_object_file_loader;
using kv::probe::set_tethra_hw_shift_speed;
using kv::probe::srecord_text_loader;
using kv::probe::swd_in_use;
using kv::transport::install_jtag_chain_hooks;
using kv::transport::install_probe_protocol_hooks;
using kv::transport::JtagChainHooks;
using kv::transport::ProbeProtocolHooks;
using kv::transport::set_probe_firmware_devices;

namespace kv::assembly {
namespace {

// The transports ask the probe protocol whether the handshake is good and
// send the shift speed through it; the USB probe layer lists the probe
// firmware library's devices.
void connect_transports_to_probe_layer() {
  ProbeProtocolHooks protocol;
  protocol.handshake_good = [] { return hs_error_good(); };
  protocol.send_shift_speed = [](std::uint16_t code) {
    set_tethra_hw_shift_speed(static_cast<std::uint8_t>(code));
  };
  install_probe_protocol_hooks(std::move(protocol));
  set_probe_firmware_devices(&pirrel_probe_firmware_devices());
}

// The connection settings set the back end's daisy-chain overrides.
void connect_transports_to_jtag_chain() {
  JtagChainHooks chain;
  chain.set_user_daisy_chain = [](bool on) { set_jtag_chain_override(on); };
  chain.set_numbits_pre_ir = [](std::int32_t bits) {
    set_jtag_numbits_pre_ir_override(static_cast<std::uint32_t>(bits));
  };
  chain.set_tap_num = [](std::int32_t taps) { set_jtag_tap_num_override(static_cast<std::uint32_t>(taps)); };
  install_jtag_chain_hooks(std::move(chain));
}

// A cable reset selects SWD or JTAG on the probe (JTAG when the probe refuses
// SWD); from then on the back end speaks the same and, over JTAG, uploads its
// preset shift patterns. The first contact runs the library's update check; a
// probe that was updated, or whose updates were given up, is not offered a
// second folder.
void connect_probe_contact_to_shift_queue_and_update(FirmwareUpdateCheck check_firmware_update) {
  ProbeLayerHooks probe;
  probe.send_shift_pattern_table = [] {
    set_dap_protocol(swd_in_use() ? kDapProtocolSwd : kDapProtocolJtag);
    send_shift_pattern_table();
  };
  probe.check_firmware_update = [check = std::move(check_firmware_update)](std::string_view version_text) {
    check(version_text);
    return probe_update_performed() || firmware_update_given_up();
  };
  install_probe_layer_hooks(std::move(probe));
}

// The update flow writes programmers, boot regions, the probe-firmware
// library's probes and probe logic through the shared writers; firmware that
// comes as a plain object file is read as S-record text until the
// object-file front end takes over that seam.
void install_firmware_writers() {
  set_firmware_writers(&probe_firmware_writers());
  set_object_file_loader(&srecord_text_loader());
}

// The debug engine's core selection switches the back end's current core.
void connect_core_selection_to_back_end() {
  set_arm_select_core_hook([](std::uint32_t core) { arm_select_core(core); });
}

void install_core_families() {
  set_core_family(CoreFamilyKind::cortex_m, &cortex_m_family());
  set_core_family(CoreFamilyKind::cortex_a, &cortex_a_family());
  set_core_family(CoreFamilyKind::armv8, &armv8_family());
  set_core_family(CoreFamilyKind::vector_core, &vector_core_family());
  install_cortex_m_device_name_lists();
}

}  // namespace

void install_common_hooks(FirmwareUpdateCheck check_firmware_update) {
  connect_transports_to_probe_layer();
  connect_transports_to_jtag_chain();
  connect_probe_contact_to_shift_queue_and_update(std::move(check_firmware_update));
  install_firmware_writers();
  connect_core_selection_to_back_end();
  install_core_families();
}

}  // namespace kv::assembly
