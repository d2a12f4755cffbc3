// The wrappers through which the programmer protocol uses the serial port.
// Errors raised inside them are swallowed: the caller sees no character.
#include <exception>
#include <string>

#include "kv/kstring.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"
#include "serial_library_state.h"

namespace kv::serial {

using serial_detail::state;

namespace {

// Runs one library call and drops whatever it throws; a result variable captured by the caller
// then keeps the default it was given before the call.
template <typename Call>
void guarded(Call&& call) noexcept {
  try {
    call();
  } catch (...) {
  }
}

// The status query logs its own line after this one. serial_async_status must not trace through
// here, or the two would call each other without end.
void trace_with_status(const std::string& line) {
  if (!debug_log_active()) return;
  debug_log(line);
  serial_async_status();
}

}  // namespace

void serial_init_port_no_dtr_rts(std::int32_t port, std::int32_t baud, char parity, std::int32_t data_bits,
                                 std::int32_t stop_bits, std::int32_t input_buffer,
                                 std::int32_t output_buffer) {
  // When loading fails, the pending RTS and DTR levels stay stored.
  if (!load_serial_library()) return;
  serial_detail::SerialLibraryState& s = state();
  guarded([&] {
    s.entries.InitPortDontSetDTRRTS(port, baud, parity, data_bits, stop_bits, input_buffer, output_buffer);
  });
  // Levels requested before the library was loaded are copied and cleared, then sent once the port
  // call has returned. Only the last request for each line survives: RTS true followed by RTS
  // false sends just false. A line that was not requested is not set here.
  std::optional<bool> rts = s.pending_rts, dtr = s.pending_dtr;
  s.pending_rts.reset();
  s.pending_dtr.reset();
  if (rts) serial_set_rts(*rts);
  if (dtr) serial_set_dtr(*dtr);
}

void serial_done_port(std::int32_t port) {
  if (state().loaded) guarded([&] { state().entries.DonePort(port); });
}

void serial_get_char_timeout(std::uint8_t& c, std::int32_t timeout_ticks) {
  if (!state().loaded) return;
  // Sampled once, so the stopwatch is read below only if it was started here.
  const bool tracing = debug_log_active();
  if (tracing) start_stopwatch();
  guarded([&] { state().entries.GetCharTimeout(&c, timeout_ticks); });
  if (!tracing) return;
  trace_with_status("SERIAL GETCHARTIMEOUT = " + hex_byte(c).str());
  debug_log("Function Execution Time = " + stopwatch_elapsed_text().str());
}

void serial_put_char(std::uint8_t c) {
  if (!state().loaded) return;
  guarded([&] { state().entries.Putchar(c); });
  trace_with_status("SERIAL PUTCHAR = " + hex_byte(c).str());
}

bool serial_transmitter_empty() {
  // With no library, or when the call throws, the transmitter counts as empty, so a caller polling
  // for that does not wait forever.
  bool empty = true;
  if (state().loaded) guarded([&] { empty = state().entries.transmitter_empty(); });
  return empty;
}

bool serial_char_ready(std::int32_t port) {
  bool ready = false;
  if (state().loaded) guarded([&] { ready = state().entries.charready(port); });
  return ready;
}

void serial_flush_input() {
  if (state().loaded) guarded([] { state().entries.flushinbuffer(); });
}

void serial_flush_output() {
  if (state().loaded) guarded([] { state().entries.flushoutbuffer(); });
}

void serial_set_rts(bool on) {
  if (!state().loaded) {
    // Held until serial_init_port_no_dtr_rts has loaded the library and replays it; a newer
    // request overwrites it.
    state().pending_rts = on;
    return;
  }
  guarded([&] { state().entries.Setrts(on); });
  trace_with_status(std::string("SERIAL SETRTS = ") + (on ? "TRUE" : "FALSE"));
}

void serial_set_dtr(bool on) {
  if (!state().loaded) {
    state().pending_dtr = on;
    return;
  }
  guarded([&] { state().entries.Setdtr(on); });
  trace_with_status(std::string("SERIAL SETDTR = ") + (on ? "TRUE" : "FALSE"));
}

bool serial_port_open() {
  bool open = false;
  if (state().loaded) guarded([&] { open = state().entries.IsComPortOpen(); });
  return open;
}

void serial_process() {
  if (state().loaded) guarded([] { state().entries.DoProcessCommunications(); });
}

std::int32_t serial_async_status() {
  // Zero is also the answer when no library is loaded or the call throws.
  std::int32_t status = 0;
  if (!state().loaded) return status;
  guarded([&] { status = state().entries.AsyncStatus(); });
  if (debug_log_active()) debug_log("SERIAL Status=" + std::to_string(status));
  return status;
}

}  // namespace kv::serial
