// Blocks of any address and count (block_pieces.h): the whole words go
// through the fast DCC, the rest as single loads and stores.
#include <string>

#include "../block_pieces.h"
#include "ca_internal.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"

namespace kv::arm {
namespace {

constexpr block_detail::SingleAccess kSingle{
    CA_read_data_long_aligned,  CA_read_data_word,  CA_read_data_byte,
    CA_write_data_long_aligned, CA_write_data_word, CA_write_data_byte,
};

}  // namespace

void CA_put_data_byte_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) {
  DebugLogScope scope("DARIVEZE: CA_put_data_byte_block($" + std::string(hex_long(address).view()) + ",$" +
                      std::string(hex_long(count).view()) + ")");
  block_detail::put_block(address, count, bytes, kSingle, ca_detail::fast_dcc_write);
}

bool CA_get_data_block(std::uint32_t address, std::uint32_t count, std::uint32_t /*access_size*/,
                       std::uint8_t* bytes, std::uint8_t* error_flags) {
  DebugLogScope scope("DARIVEZE: CA_get_data_block($" + std::string(hex_long(address).view()) + ",$" +
                      std::string(hex_long(count).view()) + ")");
  return block_detail::get_block(address, count, bytes, error_flags, ca_detail::kFastReadMinimum, kSingle,
                                 ca_detail::fast_dcc_read);
}

}  // namespace kv::arm
