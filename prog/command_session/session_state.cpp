/*
 * Keeps the values that the session, the status window, the exit path and the exports share. They
 * sit in one SessionState behind state(), which only the functions here can reach. The quit
 * request is kept elsewhere, in the terminate flag of the shared units. The exception flag and the
 * published error go into the host's record, and are dropped without notice while no record is
 * set.
 */
#include "kv/prog/session_state.h"

#include <array>

#include "kv/gui_decl.h"
#include "kv/unit_state.h"

namespace kv::prog {
namespace {

struct SessionState {
  std::int32_t programming_error_code = 0;
  std::array<bool, kAbortRequestFlags> abort_requests{};
  bool quit_command_flag = false;
  bool command_running = false;
  bool sync_check_armed = false;
  ShortStr255 command_line_buffer;
  bool object_data_present = false;
  std::int32_t host_value = 0;
  // Borrowed from whoever sets it: nothing here frees the record, and null means that there is
  // none.
  vesk_data_struct* interface_record = nullptr;
  std::vector<AddressRange> verified_crc_ranges;
};

SessionState& state() {
  static UnitState<SessionState> s;
  return *s;
}

}  // namespace

std::int32_t programming_error_code() { return state().programming_error_code; }
void set_programming_error_code(std::int32_t code) { state().programming_error_code = code; }

// The one exit flag of the library copy is the shared units'.
bool quit_requested() { return terminate_flag(); }
void set_quit_requested(bool on) { set_terminate_flag(on); }

// An index below 0 or from kAbortRequestFlags upwards reads as false instead of reaching outside
// the array.
bool abort_request_flag(int index) {
  return index >= 0 && index < kAbortRequestFlags && state().abort_requests[static_cast<std::size_t>(index)];
}

// Raises flags from index 0 upwards and leaves the rest alone: a count of 2 sets flags 0 and 1, a
// count of 0 sets nothing, and a count above kAbortRequestFlags stops at the end of the array.
void raise_abort_requests(int count) {
  for (int i = 0; i < count && i < kAbortRequestFlags; ++i)
    state().abort_requests[static_cast<std::size_t>(i)] = true;
}

// Later flags keep their value, so after an abort that raised flags 0 and 1, flag 1 still reports
// it.
void clear_first_abort_request() { state().abort_requests[0] = false; }
void clear_abort_requests() { state().abort_requests.fill(false); }

bool quit_command_flag() { return state().quit_command_flag; }
void set_quit_command_flag(bool on) { state().quit_command_flag = on; }
bool command_running() { return state().command_running; }
void set_command_running(bool on) { state().command_running = on; }
bool sync_check_armed() { return state().sync_check_armed; }
void set_sync_check_armed(bool on) { state().sync_check_armed = on; }

const ShortStr255& command_line_buffer() { return state().command_line_buffer; }
void set_command_line_buffer(std::string_view line) { state().command_line_buffer = line; }

bool object_data_present() { return state().object_data_present; }
void set_object_data_present(bool on) { state().object_data_present = on; }

std::int32_t host_value() { return state().host_value; }
void set_host_value(std::int32_t value) { state().host_value = value; }

vesk_data_struct* interface_record() { return state().interface_record; }
void set_interface_record(vesk_data_struct* record) { state().interface_record = record; }

void set_exception_flag() {
  if (vesk_data_struct* record = state().interface_record) record->exception_flag = 1;
}

// Writes to the host's record only; the value behind programming_error_code() is set separately.
void publish_programming_error(std::int32_t code) {
  if (vesk_data_struct* record = state().interface_record) record->field_283 = code;
}

// The reference is to the live list, so the next set_verified_crc_ranges changes what its holder
// sees.
const std::vector<AddressRange>& verified_crc_ranges() { return state().verified_crc_ranges; }
void set_verified_crc_ranges(std::vector<AddressRange> ranges) {
  state().verified_crc_ranges = std::move(ranges);
}

}  // namespace kv::prog
