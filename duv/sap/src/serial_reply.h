// Reading a programmer's reply off the serial line: a length byte and that
// many bytes, or 0, a 16-bit length (high byte first) and that many bytes,
// with no check byte. The bytes come from whatever is on the line, so the
// reader checks each count against the reply buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "kv/ethernet/ethernet.h"

namespace kv::sap::sap_detail {

enum class SerialReply {
  complete,
  no_reply,  // not even the length came
  broken,    // a byte after the first did not come
  too_long,  // the announced length does not fit the reply buffer
};

// `next_byte` gives the next byte of the line, or false when none came in time.
using SerialByteSource = std::function<bool(std::uint8_t&)>;

// `announced` is the length the reply announced (0 before it came).
SerialReply read_serial_reply(const SerialByteSource& next_byte, ethernet::ReplyBuffer& reply,
                              std::size_t& announced);

}  // namespace kv::sap::sap_detail
