// The library's entries behind the loaded flag; an exception raised inside an
// entry is not let out of the wrapper, which then answers its fixed value.
#include "kv/prog/link/serial_wrappers.h"

#include "kv/kstring.h"
#include "kv/serial/serial_library.h"
#include "kv/trace_log.h"
#include "serial_library_state.h"

namespace kv::prog {
namespace {

using serial::serial_detail::SerialEntries;

// The fallback answers both a library that is not loaded and an entry that throws, so callers
// cannot tell the two apart. Its type also fixes the result type, to which the entry's own result
// is converted.
template <typename Result, typename Call>
Result when_loaded(Result without_library, Call&& call) noexcept {
  if (!serial::serial_library_loaded()) return without_library;
  try {
    return call(serial::serial_detail::state().entries);
  } catch (...) {
    return without_library;
  }
}

// Entries without a result go through the same guard with a dummy 0, because the general form
// needs a value to return.
template <typename Call>
void when_loaded(Call&& call) noexcept {
  when_loaded(0, [&](SerialEntries& e) {
    call(e);
    return 0;
  });
}

// For settings that may be made before anything else has loaded the library. When loading fails,
// the value is dropped and the caller is not told.
template <typename Call>
void loading_first(Call&& call) noexcept {
  if (serial::load_serial_library()) when_loaded(call);
}

}  // namespace

bool serial_init_port(std::int32_t port, std::int32_t baud, char parity, std::int32_t data_bits,
                      std::int32_t stop_bits, std::int32_t input_buffer, std::int32_t output_buffer) {
  // Opening a port is a point where the library gets loaded; most wrappers here only use one that
  // is loaded already.
  if (!serial::load_serial_library()) return false;
  return when_loaded(false, [&](SerialEntries& e) {
    e.InitPort(port, baud, parity, data_bits, stop_bits, input_buffer, output_buffer);
    // True means that InitPort came back without an exception, nothing more about the port.
    return true;
  });
}

// Does not load the library: a call made before loading has no effect and is not repeated later.
void serial_init_tracing(std::int32_t entries) {
  when_loaded([&](SerialEntries& e) { e.InitTracing(entries); });
}
void serial_dump_trace(const std::string& file_name) {
  when_loaded([&](SerialEntries& e) { e.DumpTrace(file_name.c_str()); });
}

void serial_getchar(std::uint8_t& c) {
  // Checked here as well as in the guard, so that without the library no character is logged that
  // was never read. The caller's variable then keeps its value.
  if (!serial::serial_library_loaded()) return;
  when_loaded([&](SerialEntries& e) { c = e.Getchar(); });
  // The log line and the status call after it happen only while the debug log is active.
  if (!debug_log_active()) return;
  debug_log("SERIAL GETCHAR = " + hex_byte(c).str());
  serial::serial_async_status();
}

// The buffer is filled by the library itself; when it is not loaded, the buffer stays untouched
// and the answer is 0.
std::int32_t serial_get_string_timeout(char* buffer, std::int32_t capacity, std::int32_t timeout_ticks) {
  return when_loaded(0,
                     [&](SerialEntries& e) { return e.GetStringTimeout(buffer, capacity, timeout_ticks); });
}
void serial_putstring(const std::string& text) {
  when_loaded([&](SerialEntries& e) { e.Putstring(text.c_str()); });
}
void serial_dump_encode_file(const std::string& file_name) {
  when_loaded([&](SerialEntries& e) { e.dump_encode_file(file_name.c_str()); });
}
void serial_add_trace_entry(char kind, std::uint8_t c) {
  when_loaded([&](SerialEntries& e) { e.addtraceentry(kind, c); });
}
void serial_add_trace_string(const std::string& text) {
  when_loaded([&](SerialEntries& e) { e.AddTracestring(text.c_str()); });
}
void serial_add_trace_string_time(const std::string& text) {
  when_loaded([&](SerialEntries& e) { e.AddTracestringtime(text.c_str()); });
}
void serial_buffer_flush() {
  when_loaded([&](SerialEntries& e) { e.bufferflush(); });
}
void serial_send_break(std::int32_t ms) {
  when_loaded([&](SerialEntries& e) { e.Sendbreak(ms); });
}
std::int32_t serial_get_line_error() {
  return when_loaded(0, [](SerialEntries& e) { return e.getlineerror(); });
}
std::int32_t serial_get_block_timeout(std::uint8_t* buffer, std::int32_t count, std::int32_t timeout_ticks) {
  return when_loaded(0, [&](SerialEntries& e) { return e.GetBlockTimeout(buffer, count, timeout_ticks); });
}
// The answer is the count passed in, not a figure from the library: a block of 64 answers 64 once
// putBlock returns, and 0 if it throws or the library is not loaded.
std::int32_t serial_put_block(const std::uint8_t* bytes, std::int32_t count) {
  return when_loaded(0, [&](SerialEntries& e) {
    e.putBlock(bytes, count);
    return count;
  });
}
// The fallback is a usable rate instead of 0; the stop bits and port number below likewise fall
// back to 1.
std::int32_t get_comport_baud() {
  return when_loaded(9600, [](SerialEntries& e) { return e.get_comport_baud(); });
}
std::int32_t serial_get_outbuf_used() {
  return when_loaded(0, [](SerialEntries& e) { return e.get_comport_outbuffused(); });
}
std::int32_t serial_get_stop_bits() {
  return when_loaded(1, [](SerialEntries& e) { return e.get_comport_stopbits(); });
}
std::int32_t serial_get_com_number() {
  return when_loaded(1, [](SerialEntries& e) { return e.get_comport_comnumber(); });
}
// The two delays and the response factor load the library first, so that they take effect even
// when set before the port is opened.
void serial_set_comdelay(std::int32_t ms) {
  loading_first([&](SerialEntries& e) { e.set_comdelay(ms); });
}
void serial_set_comdelay_enter(std::int32_t ms) {
  loading_first([&](SerialEntries& e) { e.set_comdelayenter(ms); });
}
void serial_set_board_response_multiply(std::int32_t factor) {
  loading_first([&](SerialEntries& e) { e.set_board_response_multiply(factor); });
}
void serial_clear_async_status() {
  when_loaded([](SerialEntries& e) { e.clear_asyncstatus(); });
}
// The fallback factor 1 leaves whatever is multiplied by it unchanged.
std::int32_t serial_board_response_multiply() {
  return when_loaded(1, [](SerialEntries& e) { return e.board_response_multiply(); });
}
void serial_set_break(bool on) {
  when_loaded([&](SerialEntries& e) { e.Setbreak(on); });
}

}  // namespace kv::prog
