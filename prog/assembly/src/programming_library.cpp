/*
 * Wires the programming library together when it loads and takes it apart when it unloads.
 * Assembly creates the API lock, resets the probe and core state, then installs the hooks, load
 * form, image storage, command handlers and back-end services before it builds the menu. Three
 * adapters let other units reach the clock measurement, the trim search and the session start
 * through abstract interfaces. Teardown frees the lock last, after the units have been finished.
 */
#include "kv/prog/programming_library.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/cortex_m.h"
#include "kv/assembly/common_hooks.h"
#include "kv/command/support_files.h"
#include "kv/host_settings.h"
#include "kv/load/load_front_end_form.h"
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

namespace kv::prog {
namespace {

// CM's clock measurement and 09BIT_TRIM='s search run on the back end.
class BackEndClock final : public algo::TargetClock {
 public:
  // A failed measurement and a zero or negative frequency both come back empty, so the cast to
  // unsigned never sees a negative number.
  std::optional<std::uint32_t> measure_hz() override {
    std::int32_t hz = 0;
    if (!measure_target_clock(hz) || hz <= 0) return std::nullopt;
    return static_cast<std::uint32_t>(hz);
  }
};

class BackEndTrim final : public algo::TrimMeasurement {
 public:
  // A failed search returns an empty value rather than the 0 that result starts with.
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
    // Defaults come first, so they also stand for a name without an underscore, which returns
    // before any support file is looked for.
    arm::arm_set_default_device_settings();
    if (device_name.find('_') == std::string_view::npos) return;
    command::load_support_file(device_name, std::string(get_support_folder().view()) + "supportFiles_ARM/",
                               [](const std::string& path) { read_device_description(path.c_str()); });
  }
  // The prog:: prefix selects the free function; without it this override would call itself
  // endlessly.
  void prepare_cable() override { prog::prepare_cable(); }
};

void install_back_end_services() {
  // The setters take plain pointers, so the objects are static and outlive this call.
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
  // Must follow the core unit's initialisation, so that these start values are the ones left in
  // the first core's record.
  reset_core_state_table();
  // The session's start checks the image folders through this library's update entry.
  assembly::install_common_hooks([](std::string_view version_text) { reset_halberd_probe(version_text); });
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
