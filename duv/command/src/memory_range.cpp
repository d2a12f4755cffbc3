/*
 * Evaluates words 2 and 3 of the command as an address range and stops at the first failed test
 * with its own message.
 */
#include "kv/command/argument.h"
#include "kv/engine/messages.h"
#include "kv/gui_decl.h"
#include "memory_display.h"

namespace kv::command {
namespace {

constexpr std::uint32_t kMessageStartTooHigh = 27;
constexpr std::uint32_t kMessageBadEnd = 28;
constexpr std::uint32_t kMessageBadStart = 63;
constexpr std::uint32_t kMessageEndMissing = 64;

std::optional<AddressRange> refuse(std::uint32_t message) {
  engine::show_message(message);
  return std::nullopt;
}

}  // namespace

std::optional<AddressRange> address_range_of_words() {
  const std::uint32_t highest = highest_target_address();
  evaluate_argument(2);
  if (argument_error()) return refuse(kMessageBadStart);
  // Copied now, since word 3 delivers its value through the same argument_value().
  const std::uint32_t start = argument_value();
  if (start > highest) return refuse(kMessageStartTooHigh);
  evaluate_argument(3);
  if (argument_error()) return refuse(kMessageEndMissing);
  const std::uint32_t end = argument_value();
  // Equal addresses pass as a range of one; start 0x200 with end 0x100 gives message 28.
  if (end > highest || start > end) return refuse(kMessageBadEnd);
  return AddressRange{start, end};
}

}  // namespace kv::command
