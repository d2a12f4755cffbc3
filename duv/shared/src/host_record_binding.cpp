/*
 * Translates between the plain C record a host supplies and the C++ types used inside.
 * host_callbacks_of wraps each filled slot of the record in a function object and leaves the
 * others empty, so users of the result test a callback before calling it. The remaining routines
 * convert length-prefixed strings and 80-bit floats by copying or viewing their bytes. Nothing is
 * kept between calls, but the callbacks hold on to the host's function and state pointers.
 */
#include "kv/host_record_binding.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kv {

// With another long double format the byte copies below would yield wrong numbers, so the build
// stops instead.
static_assert(std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10,
              "the records' 80-bit floats are copied as this platform's long double");

// The slots are read into locals first: a packed record may sit at any
// address, and its members must not be bound to references.
HostCallbacks host_callbacks_of(const callback_struct_type& record) {
  const kv_log_output_fn log_output = record.log_output;
  const kv_write_setting_fn write_setting = record.write_setting;
  const kv_read_setting_fn read_setting = record.read_setting;
  const kv_get_folder_fn get_folder = record.get_folder;
  const kv_javalink_connected_fn javalink_connected = record.javalink_connected;
  const kv_javalink_shutdown_fn javalink_shutdown = record.javalink_shutdown;
  const kv_javalink_exchange_fn javalink_exchange = record.javalink_exchange;
  const kv_abort_requested_fn abort_requested = record.abort_requested;
  vesk_data_struct* const state = record.vesk_data_struct_ptr;
  HostCallbacks c;
  if (log_output) c.log_output = [log_output](const char* text) { return log_output(text) != 0; };
  if (write_setting) c.write_setting = write_setting;
  if (read_setting) c.read_setting = read_setting;
  if (get_folder) c.get_folder = get_folder;
  if (javalink_connected) c.javalink_connected = [javalink_connected] { return javalink_connected() != 0; };
  if (javalink_shutdown) c.javalink_shutdown = javalink_shutdown;
  if (javalink_exchange) c.javalink_exchange = javalink_exchange;
  if (abort_requested) c.abort_requested = [abort_requested] { return abort_requested() != 0; };
  // The lambdas hold the pointer, not a copy: a change the host makes to suppress_output counts
  // from the next call, and the state must outlive the callbacks.
  if (state != nullptr) {
    c.output_suppressed = [state] { return state->suppress_output != 0; };
    c.set_exception_flag = [state] { state->exception_flag = 1; };
  }
  return c;
}

std::string_view text_of(const kv_short_string_50& s) {
  // A length byte larger than the array is cut to the array's size. The view points into `s` and
  // is valid only as long as `s` is.
  return {s.text, std::min<std::size_t>(s.length, sizeof s.text)};
}

std::string_view text_of(const kv_short_string_255& s) {
  return {s.text, std::min<std::size_t>(s.length, sizeof s.text)};
}

void assign(kv_short_string_255& s, std::string_view text) {
  // Longer text is cut. Bytes after the new end keep their old content and no NUL is added, so
  // readers must go by length.
  const std::size_t n = std::min(text.size(), sizeof s.text);
  std::memcpy(s.text, text.data(), n);
  s.length = static_cast<std::uint8_t>(n);
}

kv_extended_float extended_float_of(long double value) {
  kv_extended_float f{};
  // Copies the leading bytes, which hold the value; the padding of a long double is left out.
  std::memcpy(f.bytes, &value, sizeof f.bytes);
  return f;
}

long double long_double_of(const kv_extended_float& value) {
  // Zeroed first, so the padding that the copy does not reach is defined.
  long double v = 0;
  std::memcpy(&v, value.bytes, sizeof value.bytes);
  return v;
}

}  // namespace kv
