// Target power through the stand-alone programmer.
#include <string>

#include "kv/time_base.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/export_guards.h"
#include "kv/unitwin/probe_controls.h"
#include "kv/unitwin/target_power.h"
#include "probeport.h"

namespace ku = kv::unitwin;
using namespace kv::unitwin::export_detail;

namespace {

// In microseconds, so 10 ms; power-on waits this long twice, 20 ms in all.
constexpr std::int32_t kLineSettleUs = 10'000;

// Both conditions are needed: a working link to other hardware does not count, nor does this
// hardware once its link has failed.
bool programmer_link_up() {
  return ku::HS_ERROR() != 0 && ku::current_hardware_type() == ku::KVhardware_type::KVHalberdTorvex;
}

}  // namespace

extern "C" {

// An unknown voltage keeps the code that was set: it must not turn into 5 V.
void set_halberdtorvex_power_options_during_reset(uint8_t use_relays, uint8_t power_off_on_exit,
                                                  int32_t voltage, uint32_t power_down_delay,
                                                  uint32_t power_up_delay) {
  catch_all_guard([=] {
    // Works on a copy of the stored options, so fields not set below keep their values and an
    // exception before the store leaves the old set whole.
    ku::PowerOptions options = ku::power_options();
    options.use_halberdpro_relays = use_relays != 0;
    options.poweroffonexit = power_off_on_exit != 0;
    if (const std::optional<std::uint8_t> code = ku::voltage_code_of(voltage))
      options.currentvoltage = *code;
    else
      kv::debug_log("POWER OPTIONS : VOLTAGE " + std::to_string(voltage) + " REFUSED - voltage code stays " +
                    std::to_string(options.currentvoltage));
    // Each delay goes to both hardware families' fields, so the caller need not know which one is
    // connected.
    options.halberdpro_power_down_delay = options.tethra_power_down_delay = power_down_delay;
    options.halberdpro_power_up_delay = options.tethra_power_up_delay = power_up_delay;
    ku::store_power_options(options);
  });
}

void halberdtorvex_turn_power_on(uint8_t hold_background_low) {
  command_guard("halberdtorvex_turn_power_on", [hold_background_low] {
    if (!programmer_link_up()) return;
    // The line is pulled low before power is applied, so the target already finds it low as it
    // starts. With a zero argument this step is skipped and the rest runs unchanged.
    if (hold_background_low != 0) command_guard("drive_bgnd_low", [] { ku::drive_bgnd_low(); });
    ku::poweruptarget(ku::power_options().currentvoltage);
    // Gives the supply time to settle while the line is still held; releasing it at once would cut
    // the hold short.
    kv::delay_in_microseconds_no_async(kLineSettleUs);
    // Released even when it was not pulled low here, so power-on ends with the line undriven in
    // both cases.
    command_guard("drive_bgnd_tristate", [] { ku::drive_bgnd_tristate(); });
    kv::delay_in_microseconds_no_async(kLineSettleUs);
  });
}

void halberdtorvex_turn_power_off(void) {
  command_guard("halberdtorvex_turn_power_off", [] {
    // Without a working programmer link this does nothing, and the caller gets no sign of it.
    if (programmer_link_up()) ku::power_down_target();
  });
}

}  // extern "C"
