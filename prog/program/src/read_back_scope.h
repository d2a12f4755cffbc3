// What the read-back commands share: the page buffer set to the algorithm's
// choice for the command and put back after it, and the stop with a message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kv/kstring.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/page_buffer.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/status_output.h"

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

inline constexpr char kBell = 7;
inline constexpr std::int32_t kNoObjectImage = 5;
inline constexpr std::int32_t kStartNotInModule = 6;
inline constexpr std::int32_t kEndNotInModule = 7;

[[noreturn]] inline void stop_after_blank(std::string_view text, std::int32_t code) {
  write_status_line("");
  write_status_text(text);
  internal_prog_halt(code);
}

inline std::string with_bell(std::string_view text) { return std::string(text) + kBell; }
inline std::string hex8(std::uint32_t value) { return std::string(hex_long(value).view()); }
inline std::string hex2(std::uint8_t value) { return std::string(hex_byte(value).view()); }

}  // namespace kv::prog::program
