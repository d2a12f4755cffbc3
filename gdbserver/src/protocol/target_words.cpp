/*
 * Reads and writes target memory by word or block through the session library and turns its status
 * values into optional or bool results.
 */
#include "kv/gdbserver/target_words.h"

#include "kv/gdbserver/session_library.h"

namespace kv::gdbserver {
namespace {

constexpr u32 kMemoryOk = 0;
constexpr u32 kWordAccess = 4;

}  // namespace

std::optional<u32> read_target_word(u32 address) {
  u32 status = kMemoryOk;
  const u32 value = session_api().read_32bit_value(0, address, &status);
  // The value cannot signal a failure, since any word may be real data; only the status does.
  if (status != kMemoryOk) return std::nullopt;
  return value;
}

bool write_target_word(u32 address, u32 value) {
  u32 status = kMemoryOk;
  session_api().write_32bit_value(0, address, value, &status);
  return status == kMemoryOk;
}

std::optional<std::string> read_target_bytes(u32 address, u32 count) {
  std::string bytes(count, '\0');
  // Here 0 means failure, the reverse of the status in the word calls above.
  if (session_api().get_block(0, address, count, kWordAccess, reinterpret_cast<u8*>(bytes.data()), nullptr) ==
      0)
    return std::nullopt;
  return bytes;
}

}  // namespace kv::gdbserver
