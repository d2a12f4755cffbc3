/*
 * Stores text in the record's short strings and converts between the record and its shared leading
 * part.
 */
#include "kv/session/device_record.h"

#include <algorithm>
#include <cstring>

namespace kv::session {

void assign(kv_short_string_50& s, std::string_view text) {
  const std::size_t n = std::min(text.size(), sizeof s.text);
  // An empty view may have a null data pointer, so the copy is skipped. Bytes past the new length
  // keep their old content.
  if (n != 0) std::memcpy(s.text, text.data(), n);
  s.length = static_cast<std::uint8_t>(n);
}

device_struct_type* as_shared_device(DeviceRecord* record) {
  return reinterpret_cast<device_struct_type*>(record);
}

const DeviceRecord* device_record_of(const vesk_data_struct& state) {
  return reinterpret_cast<const DeviceRecord*>(state.device);
}

}  // namespace kv::session
