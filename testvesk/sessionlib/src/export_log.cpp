/*
 * Turns raw host buffers into text for the log, with a null pointer giving an empty string.
 */
#include "export_log.h"

#include <algorithm>

namespace kv::sessionlib {

std::string bounded_text(const char* buffer, std::uint32_t size) {
  if (buffer == nullptr) return {};
  // Without a NUL in the first size bytes, the whole size is taken.
  return std::string(buffer, std::find(buffer, buffer + size, '\0'));
}

std::string dump_bytes(const std::uint8_t* buffer, std::uint32_t count) {
  std::string text;
  if (buffer == nullptr) return text;
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, 16); ++i)
    text += hex_byte(buffer[i]).str() + " ";
  return text;
}

}  // namespace kv::sessionlib
