// The path a request takes to the host, defined by the one link object
// library the consuming library links (kvhostlink_via_host or _via_core3).
// javalink_active (kv/javalink.h) is defined there too.
#pragma once

#include <cstdint>

namespace kv::hostlink::javalink_detail {

// `reply` arrives cleared and stays so when nobody answers.
void exchange_with_host(std::uint8_t* reply, const std::uint8_t* request);

}  // namespace kv::hostlink::javalink_detail
