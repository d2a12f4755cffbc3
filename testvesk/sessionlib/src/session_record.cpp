/*
 * Holds the session's one SessionRecord and gives it values at two moments. On first use it gets
 * its load-time values; for a library load, init_session_state_record resets chosen fields, points
 * the record at the current device and hands its address to the session core. The kept host
 * procedure and the session number are set through functions of their own, which work on the same
 * record.
 */
#include "session_record.h"

#include <cstring>

#include "kv/engine/host_interface.h"
#include "kv/host_record_binding.h"
#include "kv/session/device_database.h"
#include "kv/session/device_record.h"
#include "kv/session/session_core.h"
#include "kv/unit_state.h"
#include "session_log_tag.h"
#include "session_menus.h"

namespace kv::sessionlib {
namespace {

constexpr std::uint32_t kNoMemoryLimit = 0xFFFFFFFF;
constexpr std::uint32_t kArchNone = 0;

void reset_record(SessionRecord& record) {
  // Assigning a fresh record brings back the member defaults, such as erase_command "EM", which
  // initialize_session_record does not touch.
  record = SessionRecord{};
  initialize_session_record(record);
}

SessionRecord& record_state() {
  static UnitState<SessionRecord> state{&reset_record};
  // The static initializer runs the call once, on first use; the comma expression only supplies a
  // value for the bool.
  static const bool initialized = (initialize_session_record(*state), true);
  (void)initialized;
  return *state;
}

void set_trim_value(kv_extended_float& field, long double value) { field = extended_float_of(value); }

}  // namespace

SessionRecord& session_record() { return record_state(); }

void initialize_session_record(SessionRecord& record) {
  vesk_data_struct& state = record.state;
  // The zeroing has to come first, or it would wipe the values set below, such as do_trim 1.
  std::memset(&state, 0, sizeof state);
  state.field_257 = kNoMemoryLimit;
  state.current_architecture_type = kArchNone;
  state.do_trim = 1;
  set_trim_value(state.field_364, 0.0L);
  set_trim_value(state.trim_reference_frequency, 0.0L);
  set_trim_value(state.field_384, 0.0L);
  set_trim_value(state.field_394, 0.0L);
  set_trim_value(state.field_404, 1.0L);
  std::memset(&record.callbacks, 0, sizeof record.callbacks);
  std::memset(record.preserve_ranges, 0, sizeof record.preserve_ranges);
  record.auto_sync = true;
}

void init_session_state_record() {
  SessionRecord& record = session_record();
  vesk_data_struct& state = record.state;
  session::SessionCore& core = session::session_core();
  state.suppress_output = 0;
  assign(state.architecture_name, "");
  state.field_257 = kNoMemoryLimit;
  state.field_261 = 0;
  // The libraries' menu operations take the session's own way to the host.
  state.field_265 = reinterpret_cast<kv_host_procedure_fn>(&config_menu_callback);
  install_session_menu_hooks();
  record.ics_mode = core.current_debug_mode == session::ICS;
  state.exception_flag = 0;
  state.field_283 = 0;
  session::DeviceRecord* device =
      session::device_by_number(static_cast<std::int32_t>(core.Current_device_number));
  state.device = device != nullptr ? session::as_shared_device(device) : nullptr;
  core.high_speed_algorithm = false;
  state.cache_valid = nullptr;
  state.cache_set_valid = nullptr;
  state.cache_enabled = nullptr;
  state.cache_set_enabled = nullptr;
  state.current_architecture_type = kArchNone;
  // The shared record carries only a pointer; the array lives beside it in the same SessionRecord.
  state.preserve_ranges = record.preserve_ranges;
  // The flag decides, not the pointer: keep_state_procedure sets it even when it is given null.
  if (!record.host_procedure_kept) state.field_1206 = nullptr;
  core.vesk_data = &state;
}

void keep_state_procedure(void* procedure) {
  SessionRecord& record = session_record();
  record.state.field_1206 = reinterpret_cast<kv_host_procedure_fn>(procedure);
  record.host_procedure_kept = true;
}

void set_session_number(std::uint32_t number) {
  if (number == 0) return;
  session::session_core().session_number = number;
  // The log tag follows only while the engine's interface uses this very record; otherwise the
  // number changes in the core alone.
  if (engine::interface_state_record() == &session_record().state) set_tagged_session(number);
}

}  // namespace kv::sessionlib
