#include "kv/host_record_binding.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kv {

static_assert(std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10,
              "the records' 80-bit floats are copied as this platform's long double");

HostCallbacks host_callbacks_of(const callback_struct_type& record) {
  HostCallbacks c;
  if (record.log_output) c.log_output = [f = record.log_output](const char* text) { return f(text) != 0; };
  if (record.write_setting) c.write_setting = record.write_setting;
  if (record.read_setting) c.read_setting = record.read_setting;
  if (record.get_folder) c.get_folder = record.get_folder;
  if (record.javalink_connected) c.javalink_connected = [f = record.javalink_connected] { return f() != 0; };
  if (record.javalink_shutdown) c.javalink_shutdown = record.javalink_shutdown;
  if (record.javalink_exchange) c.javalink_exchange = record.javalink_exchange;
  if (vesk_data_struct* state = record.vesk_data_struct_ptr) {
    c.output_suppressed = [state] { return state->suppress_output != 0; };
    c.set_exception_flag = [state] { state->exception_flag = 1; };
  }
  return c;
}

std::string_view text_of(const kv_short_string_50& s) {
  return {s.text, std::min<std::size_t>(s.length, sizeof s.text)};
}

std::string_view text_of(const kv_short_string_255& s) {
  return {s.text, std::min<std::size_t>(s.length, sizeof s.text)};
}

void assign(kv_short_string_255& s, std::string_view text) {
  const std::size_t n = std::min(text.size(), sizeof s.text);
  std::memcpy(s.text, text.data(), n);
  s.length = static_cast<std::uint8_t>(n);
}

kv_extended_float extended_float_of(long double value) {
  kv_extended_float f{};
  std::memcpy(f.bytes, &value, sizeof f.bytes);
  return f;
}

long double long_double_of(const kv_extended_float& value) {
  long double v = 0;
  std::memcpy(&v, value.bytes, sizeof value.bytes);
  return v;
}

}  // namespace kv
