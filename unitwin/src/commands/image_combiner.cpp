// The write combiner: bytes of a run fill a big-endian long c3 c2 c1 c0
// from the run's even base; a full long is written at once, a part of one
// when the run ends.
#include <optional>

#include "kv/unit_state.h"
#include "kv/unitwin/bdc_commands.h"
#include "kv/unitwin/image_loader.h"

namespace kv::unitwin {
namespace {

struct CombinerState {
  std::uint32_t current = 0;
  std::optional<std::uint32_t> expected;
  std::uint32_t base = 0;
  std::uint8_t c[4] = {};  // c[0] is c3, written to the base
  int filled = 0;
};

CombinerState& state() {
  static UnitState<CombinerState> s;
  return *s;
}

std::uint16_t high_word(const CombinerState& s) { return static_cast<std::uint16_t>(s.c[0] << 8 | s.c[1]); }

std::uint32_t combined_long(const CombinerState& s) {
  return static_cast<std::uint32_t>(s.c[0]) << 24 | static_cast<std::uint32_t>(s.c[1]) << 16 |
         static_cast<std::uint32_t>(s.c[2]) << 8 | s.c[3];
}

void start_run(CombinerState& s, std::uint8_t b) {
  s.base = s.current & ~1u;
  if ((s.current & 1u) != 0) {
    // The byte below belongs to the memory, not to the image.
    s.c[0] = static_cast<std::uint8_t>(READ_DATA_WORD(s.base) >> 8);
    s.c[1] = b;
    s.filled = 2;
  } else {
    s.c[0] = b;
    s.filled = 1;
  }
}

}  // namespace

void reset_image_combiner() { state() = CombinerState{}; }
void set_image_address(std::uint32_t address) { state().current = address; }

void put_image_byte(std::uint8_t b) {
  CombinerState& s = state();
  if (s.expected != s.current) flush_image_bytes();
  if (s.filled == 0) {
    start_run(s, b);
  } else {
    s.c[s.filled++] = b;
    if (s.filled == 4) {
      WRITE_DATA_LONG(s.base, combined_long(s));
      s.filled = 0;
    }
  }
  s.expected = ++s.current;
}

void flush_image_bytes() {
  CombinerState& s = state();
  switch (s.filled) {
    case 1:
      s.c[1] = static_cast<std::uint8_t>(READ_DATA_WORD(s.base));
      WRITE_DATA_WORD(s.base, high_word(s));
      break;
    case 2:
      WRITE_DATA_WORD(s.base, high_word(s));
      break;
    case 3:
      s.c[3] = static_cast<std::uint8_t>(READ_DATA_WORD(s.base + 2));
      WRITE_DATA_LONG(s.base, combined_long(s));
      break;
    default:
      break;
  }
  s.c[0] = s.c[1] = s.c[2] = s.c[3] = 0;
  s.filled = 0;
  s.expected.reset();
}

}  // namespace kv::unitwin
