// The memory packets m, M and X. Every length is bounded by the transfer
// buffer and, for writes, by the data the packet carries; a read or write the
// target cannot serve (running, beyond 32 bits, failed) gets its error reply.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv::gdbserver {

// The most one memory packet moves.
inline constexpr std::size_t kTransferBufferSize = 0x4000;

// "m addr,length": the bytes as upper-case hex pairs, or "E02".
std::string read_memory(std::string_view payload);
// "M addr,length:hex": "OK" or "E03".
std::string write_memory(std::string_view payload);
// "X addr,length:binary" (already un-escaped): "OK" or "E03".
std::string write_binary(std::string_view payload);

}  // namespace kv::gdbserver
