// The C entries of the host-link library kelvane_core3.so, as this system
// calls them. The library connects to the IDE host's service and carries the
// Java-link buffers to it; the host calls back with events.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::core3 {

inline constexpr const char* kLibraryFileName = "kelvane_core3.so";
// exchangeBuffer's block: the 8192 request bytes (overwritten by the reply) and one spare byte.
inline constexpr std::size_t kExchangeBlockSize = 8193;

using EventCallback = void (*)(std::int32_t event);

// 0 when connected; the session number is written through the pointer.
using ConnectToService = std::int32_t(const char* identifier, std::uint32_t* session_number);
// The scratch word is the library's own; its result is not used.
using ExchangeBuffer = std::int32_t(std::uint64_t* scratch, std::uint8_t* block);
using SetupCallBack = std::int32_t(EventCallback callback, std::uint32_t session_number);
using Hello = std::int32_t();
using Shutdown = void(std::uint32_t session_number);

}  // namespace kv::core3
