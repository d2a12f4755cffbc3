// What the read-back commands share: the page buffer set to the algorithm's
// choice for the command and put back after it, and hex texts.
#pragma once

#include <cstdint>
#include <string>

#include "command_stops.h"
#include "kv/kstring.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/page_buffer.h"

namespace kv::prog::program {

class ReadBackScope {
 public:
  ReadBackScope() : saved_(algo::page_buffer_enabled()) {
    algo::set_page_buffer_enabled(algo::loaded_algorithm().options.buffering);
    algo::invalidate_page_buffer();
  }
  ~ReadBackScope() {
    algo::set_page_buffer_enabled(saved_);
    algo::invalidate_page_buffer();
  }
  ReadBackScope(const ReadBackScope&) = delete;
  ReadBackScope& operator=(const ReadBackScope&) = delete;

 private:
  bool saved_;
};

inline constexpr std::int32_t kNoObjectImage = 5;

}  // namespace kv::prog::program
