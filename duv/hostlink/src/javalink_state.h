// The one state record of the Java-link codec in this library copy.
#pragma once

#include <array>
#include <cstdint>

#include "kv/javalink_message.h"

namespace kv::hostlink::javalink_detail {

struct JavalinkState {
  std::array<std::uint8_t, kJavalinkBufferSize> request{};
  std::uint32_t write_position = 0;
  std::array<std::uint8_t, kJavalinkBufferSize> reply{};
  std::uint32_t read_position = 0;
  std::uint32_t reply_length = 0;
  bool reply_valid = false;
  std::uint32_t sequence = 0;
};

JavalinkState& javalink_state();

}  // namespace kv::hostlink::javalink_detail
