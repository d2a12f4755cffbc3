// The raw JTAG commands of the command language.
#include <cctype>
#include <vector>

#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_queue.h"

namespace kv::arm {
namespace {

// Hex digits from the end of the text, least significant first; 0 once they run out.
class DigitsFromEnd {
 public:
  explicit DigitsFromEnd(std::string_view text) : text_(text), next_(text.size()) {}
  // For "1A5" the calls give 5, 10, 1 and then zeros. A character that is no hex digit also gives
  // 0 but still takes up its position.
  std::uint16_t next() {
    if (next_ == 0) return 0;
    // tolower is undefined for negative values, which a plain char can hold.
    const auto c = static_cast<unsigned char>(text_[--next_]);
    if (c >= '0' && c <= '9') return static_cast<std::uint16_t>(c - '0');
    const int lower = std::tolower(c);
    if (lower >= 'a' && lower <= 'f') return static_cast<std::uint16_t>(lower - 'a' + 10);
    return 0;
  }

 private:
  std::string_view text_;
  std::size_t next_;
};

struct DigitEntry {
  std::int32_t index;
  std::uint32_t bits;
};

// Queues the digits as entries of at most 4 bits, the last one leaving the shift state.
std::vector<DigitEntry> queue_digits(std::uint32_t bit_count, std::string_view hex_text, bool capture) {
  std::vector<DigitEntry> entries;
  DigitsFromEnd digits(hex_text);
  std::uint32_t left = bit_count;
  while (left > 0) {
    const std::uint32_t n = left > 4 ? 4 : left;
    // Ten bits of "2A5" become 5, 0xA and a 2-bit entry of 2 with TMS 0x2. Digits beyond bit_count
    // are ignored, and missing ones count as 0.
    const auto tms = static_cast<std::uint16_t>(left > 4 ? 0 : 1u << (n - 1));
    const auto tdi = static_cast<std::uint16_t>(digits.next() & ((1u << n) - 1));
    const std::int32_t index = capture
                                   ? queue_jtag_shift(tms, tdi, static_cast<std::uint8_t>(n), kFlagCapture16)
                                   : queue_jtag_shift_no_capture(tms, tdi, static_cast<std::uint8_t>(n), 0);
    entries.push_back({index, n});
    left -= n;
  }
  return entries;
}

}  // namespace

bool arm_begin_raw_jtag_mode() { return true; }

void jtag_shift_ir_hex(std::uint32_t bit_count, std::string_view hex_text) {
  queue_jtag_shift_no_capture(0x3, 0, 4, 0);
  queue_digits(bit_count, hex_text, false);
  queue_jtag_shift_no_capture(0x1, 0, 2, 0);
  flush_queue(kDecodeAll);
}

std::string jtag_shift_dr_hex(std::uint32_t bit_count, std::string_view hex_text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  queue_jtag_shift_no_capture(0x1, 0, 3, 0);
  const std::vector<DigitEntry> entries = queue_digits(bit_count, hex_text, true);
  queue_jtag_shift_no_capture(0x1, 0, 2, 0);
  // Nothing is decoded at the flush because every digit is needed: the loop decodes one entry at a
  // time and reads its capture before the next.
  flush_queue(kDecodeNone);
  std::string result;
  for (const DigitEntry& e : entries) {
    if (e.index < 0) continue;
    decode_queue_results(e.index);
    // Captured bits lie at the top of the 16-bit word, so a 4-bit capture of 0xA000 is moved down
    // by 12 to give 0xA.
    const auto digit = static_cast<std::uint32_t>(capture32() & 0xFFFFu) >> (16 - e.bits);
    // Entries run from the least significant digit upward, so each new digit goes in front to give
    // the usual reading order.
    result.insert(result.begin(), kHex[digit & 0xFu]);
  }
  return result;
}

void jtag_idle_clocks(std::uint32_t n) {
  // TMS and TDI stay 0, which holds the TAP in Idle; 40 clocks go out as 16, 16 and 8. The flush
  // follows even for n = 0.
  while (n >= 16) {
    queue_jtag_shift_no_capture(0, 0, 16, 0);
    n -= 16;
  }
  if (n > 0) queue_jtag_shift_no_capture(0, 0, static_cast<std::uint8_t>(n), 0);
  flush_queue(kDecodeAll);
}

bool arm_end_raw_jtag_mode() {
  // From Idle this path runs through Capture-DR, Exit1, Pause, Exit2 and Update back to Idle
  // without shifting a data bit. It stays queued until the next flush.
  queue_jtag_shift_no_capture(0x35, 0, 8, 0);
  return true;
}

}  // namespace kv::arm
