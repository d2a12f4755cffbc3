/*
 * Writes a label and a run of bytes to the debug text as one line.
 */
#include "store_trace.h"

#include "kv/kstring.h"

namespace kv::dbinfo {

void trace_bytes(std::string_view label, std::span<const std::uint8_t> bytes) {
  debugtext_add_line(label);
  for (std::uint8_t byte : bytes) debugtext_add_line(hex_byte(byte));
  debugtext_writeln(".");
}

}  // namespace kv::dbinfo
