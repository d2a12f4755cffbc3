#include "kv/prog/programming_library.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/armv8.h"
#include "kv/arm/cortex_a.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_queue.h"
#include "kv/arm/vector_core.h"
#include "kv/command/support_files.h"
#include "kv/current_core.h"
#include "kv/host_settings.h"
#include "kv/load/load_front_end_form.h"
#include "kv/probe/firmware_update.h"
#include "kv/probe/firmware_writers.h"
#include "kv/probe/object_file_loader.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_hooks.h"
#include "kv/probe/probe_protocol.h"
#include "kv/prog/algo/algorithm_loader.h"
#include "kv/prog/algo/preparation_runner.h"
#include "kv/prog/api_lock.h"
#include "kv/prog/arm/clock_measurement.h"
#include "kv/prog/arm/clock_trim.h"
#include "kv/prog/arm/debug_entry.h"
#include "kv/prog/command_table.h"
#include "kv/prog/image_storage.h"
#include "kv/prog/object_image_storage.h"
#include "kv/prog/program/program_commands.h"
#include "kv/prog/programming_load_form.h"
#include "kv/prog/session_start.h"
#include "kv/prog/support/probe_firmware_update.h"
#include "kv/serial/serial_library.h"
#include "kv/transport/transport_hooks.h"

namespace kv::prog {
namespace {

// The transports ask the probe protocol whether the handshake is good and
// send the shift speed through it.
void connect_transports_to_probe_layer() {
  transport::ProbeProtocolHooks protocol;
  protocol.handshake_good = [] { return probe::hs_error_good(); };
  protocol.send_shift_speed = [](std::uint16_t code) {
    probe::set_tethra_hw_shift_speed(static_cast<std::uint8_t>(code));
  };
  transport::install_probe_protocol_hooks(std::move(protocol));
}

// The connection settings set the back end's daisy-chain overrides.
void connect_transports_to_jtag_chain() {
  transport::JtagChainHooks chain;
  chain.set_user_daisy_chain = [](bool on) { arm::set_jtag_chain_override(on); };
  chain.set_numbits_pre_ir = [](std::int32_t bits) {
    arm::set_jtag_numbits_pre_ir_override(static_cast<std::uint32_t>(bits));
  };
  chain.set_tap_num = [](std::int32_t taps) {
    arm::set_jtag_tap_num_override(static_cast<std::uint32_t>(taps));
  };
  transport::install_jtag_chain_hooks(std::move(chain));
}

// After a cable reset the back end speaks the link the probe chose and,
// over JTAG, uploads its preset shift patterns. The session's start checks
// the image folders through this library's update entry; a probe that was
// updated, or whose updates were given up, is not offered a second folder.
void connect_probe_contact_to_shift_queue_and_update() {
  probe::ProbeLayerHooks hooks;
  hooks.send_shift_pattern_table = [] {
    arm::set_dap_protocol(probe::swd_in_use() ? arm::kDapProtocolSwd : arm::kDapProtocolJtag);
    arm::send_shift_pattern_table();
  };
  hooks.check_firmware_update = [](std::string_view version_text) {
    reset_halberd_probe(version_text);
    return probe::probe_update_performed() || probe::firmware_update_given_up();
  };
  probe::install_probe_layer_hooks(std::move(hooks));
}

// Probe images of the update flow that come as a plain object file are read
// as S-record text, and the probe-firmware library's probes are written
// through the shared writers.
void install_firmware_writers() {
  probe::set_firmware_writers(&probe::probe_firmware_writers());
  probe::set_object_file_loader(&probe::srecord_text_loader());
}

void connect_core_selection_to_back_end() {
  set_arm_select_core_hook([](std::uint32_t core) { arm::arm_select_core(core); });
}

// The entry into debug dispatches to all four families, so all serve the dispatch.
void install_core_families() {
  arm::set_core_family(arm::CoreFamilyKind::cortex_m, &arm::cortex_m_family());
  arm::set_core_family(arm::CoreFamilyKind::cortex_a, &arm::cortex_a_family());
  arm::set_core_family(arm::CoreFamilyKind::armv8, &arm::armv8_family());
  arm::set_core_family(arm::CoreFamilyKind::vector_core, &arm::vector_core_family());
  arm::install_cortex_m_device_name_lists();
}

// CM's clock measurement and 09BIT_TRIM='s search run on the back end.
class BackEndClock final : public algo::TargetClock {
 public:
  std::optional<std::uint32_t> measure_hz() override {
    std::int32_t hz = 0;
    if (!measure_target_clock(hz) || hz <= 0) return std::nullopt;
    return static_cast<std::uint32_t>(hz);
  }
};

class BackEndTrim final : public algo::TrimMeasurement {
 public:
  std::optional<std::uint16_t> measure(const algo::TrimRequest& request) override {
    std::uint16_t result = 0;
    if (!measure_trim(request.trim_register, request.fine_trim_register, request.fine_trim_mask,
                      static_cast<std::int32_t>(request.target_frequency), result))
      return std::nullopt;
    return result;
  }
};

// The start reads the selected device's description over the ARM defaults
// (a missing file leaves the defaults) and prepares the cable.
class BackEndSessionStart final : public SessionStart {
 public:
  void apply_device_settings(std::string_view device_name) override {
    arm::arm_set_default_device_settings();
    if (device_name.find('_') == std::string_view::npos) return;
    command::load_support_file(device_name, std::string(get_support_folder().view()) + "supportFiles_ARM/",
                               [](const std::string& path) { read_device_description(path.c_str()); });
  }
  void prepare_cable() override { prog::prepare_cable(); }
};

void install_back_end_services() {
  static BackEndClock clock;
  static BackEndTrim trim;
  static BackEndSessionStart start;
  algo::set_target_clock(&clock);
  algo::set_trim_measurement(&trim);
  set_session_start(&start);
}

}  // namespace

void assemble_programming_library() {
  create_api_lock();
  probe::reset_probe_protocol();
  arm::init_arm_core_unit();
  reset_core_state_table();
  connect_transports_to_probe_layer();
  connect_transports_to_jtag_chain();
  connect_probe_contact_to_shift_queue_and_update();
  install_firmware_writers();
  connect_core_selection_to_back_end();
  install_core_families();
  load::set_load_front_end_form(&programming_load_front_end_form());
  set_image_storage(&object_image_storage());
  set_command_handlers(&program::program_command_handlers());
  install_back_end_services();
  build_command_menu();
}

void finish_programming_library() {
  finalize_update_unit();
  serial::finish_serial_library();
  arm::finalize_arm_core_unit();
  free_api_lock();
}

}  // namespace kv::prog
