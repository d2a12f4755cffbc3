/*
 * Reads one reply from a byte source into the reply buffer, so the parsing does not depend on the
 * port. The reply's length is set after the last byte has arrived; a broken reply may leave
 * changed bytes but not a new length.
 */
#include "serial_reply.h"

namespace kv::sap::sap_detail {

SerialReply read_serial_reply(const SerialByteSource& next_byte, ethernet::ReplyBuffer& reply,
                              std::size_t& announced) {
  announced = 0;
  std::uint8_t first = 0;
  if (!next_byte(first)) return SerialReply::no_reply;
  std::size_t length = first;
  if (first == 0) {
    std::uint8_t high = 0, low = 0;
    if (!next_byte(high) || !next_byte(low)) return SerialReply::broken;
    // The bytes 00 01 2C announce 300 bytes; 00 00 00 is a complete, empty reply.
    length = std::size_t{high} << 8 | low;
  }
  announced = length;
  if (length > reply.bytes.size()) return SerialReply::too_long;
  for (std::size_t i = 0; i < length; ++i)
    if (!next_byte(reply.bytes[i])) return SerialReply::broken;
  reply.length = static_cast<std::int32_t>(length);
  return SerialReply::complete;
}

}  // namespace kv::sap::sap_detail
