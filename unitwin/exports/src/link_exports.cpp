// Protocol options, the communication speed and the clock measurement.
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/export_guards.h"
#include "kv/unitwin/io_delay.h"
#include "kv/unitwin/sync_and_reset.h"
#include "kv/unitwin/sync_and_speed.h"
#include "probeport.h"

using namespace kv::unitwin;
using namespace kv::unitwin::export_detail;

extern "C" {

void set_protocol_options(uint8_t clock_select, uint8_t resynchronise, uint8_t, uint8_t,
                          uint32_t sync_value) {
  // Any nonzero flag counts as true, and the two unnamed parameters are ignored. Nothing is sent
  // here; read_bdc_frequency picks the sync value up later.
  store_protocol_options({clock_select != 0, resynchronise != 0, sync_value});
}

void preset_communication_speed(uint16_t speed) { set_io_delay_count(speed); }
uint16_t read_communication_speed(void) { return io_delay_count(); }

uint8_t set_speed_no_reset(void) {
  return command_guard_result<uint8_t>("set_speed_no_reset", [] { return SET_SPEED_NO_RESET(); });
}

uint8_t do_sync_and_set_io_delay_cnt(uint32_t sync_value) {
  return command_guard_result<uint8_t>("do_sync_and_set_io_delay_cnt", [sync_value] {
    // Has to come before sync_ok, whose answer is then about this synchronisation and not an
    // earlier one.
    do_sync_and_set_io_delay(sync_value);
    return sync_ok();
  });
}

uint32_t read_bdc_frequency(void) {
  return command_guard_result<uint32_t>("read_bdc_frequency", [] {
    // Takes the value last stored by set_protocol_options, as this export has no parameter for it.
    const std::uint32_t sync_value = protocol_options().sync_value;
    // Synchronises afresh before the frequency is read, using the same sync value for both steps,
    // so the result does not rest on an older measurement.
    do_sync_and_set_io_delay(sync_value);
    return kv::unitwin::read_bdc_frequency(sync_value);
  });
}

void reset_cable(void) {
  command_guard("reset_cable", [] { RESET_CABLE(); });
}

}  // extern "C"
