// A programmer's reply off the serial line, whatever bytes the line brings.
#include <cstddef>
#include <cstdint>

#include "serial_reply.h"

// Feeds the input to read_serial_reply one byte at a time, with a source that answers false once
// the bytes run out. A reply reported complete must have exactly the announced length and fit its
// buffer, else the run traps.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  const kv::sap::sap_detail::SerialByteSource line = [&](std::uint8_t& c) {
    if (at >= size) return false;
    c = data[at++];
    return true;
  };
  static kv::ethernet::ReplyBuffer reply;
  reply.clear();
  std::size_t announced = 0;
  const auto result = kv::sap::sap_detail::read_serial_reply(line, reply, announced);
  if (result == kv::sap::sap_detail::SerialReply::complete &&
      (static_cast<std::size_t>(reply.length) != announced || announced > reply.bytes.size() || at > size))
    __builtin_trap();
  return 0;
}
