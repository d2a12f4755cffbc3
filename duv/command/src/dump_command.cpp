// DUMP, DUMP.B, DUMP.W, DUMP.L start end [per line]: memory as bytes,
// halfwords or words, each line led by the address of its first item.
#include <optional>
#include <string>

#include "kv/command/argument.h"
#include "kv/command/command_parser.h"
#include "kv/command/memory_commands.h"
#include "kv/engine/memory_cache.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/host_services.h"
#include "memory_display.h"

namespace kv::command {
namespace {

constexpr std::uint32_t kMessageTooManyParameters = 3;
constexpr std::uint32_t kMessageOperatorInterrupt = 5;
constexpr std::uint32_t kMessageWhileRunning = 35;

struct DumpLayout {
  std::uint32_t size;
  std::uint16_t per_line;
};

// Each layout fills a line with 16 bytes: 8 items of 2, 4 of 4 or 16 of 1.
DumpLayout layout_of(std::int32_t command) {
  switch (command) {
    case kDumpWords:
      return {2, 8};
    case kDumpLongs:
      return {4, 4};
    default:
      return {1, 16};
  }
}

std::string item_text(std::uint32_t address, std::uint32_t size) {
  switch (size) {
    case 2:
      return hex_word(engine::cached_read_word(address)).str();
    case 4:
      return hex_long(engine::cached_read_long(address)).str();
    default:
      return format_memory_byte(engine::getmem_prim(address)).str();
  }
}

}  // namespace

// The value is wider than a byte so that it can also carry the unreadable mark; from that mark
// upwards it prints as "uu".
ShortStr50 format_memory_byte(std::uint16_t value) {
  if (value >= engine::kUnreadableByte) return ShortStr50("uu");
  return ShortStr50(hex_byte(static_cast<std::uint8_t>(value)).view());
}

void dump_command(std::int32_t command) {
  const FreshCacheStretch fresh_cache;
  if (engine::run_in_progress()) return engine::show_message(kMessageWhileRunning);
  DumpLayout layout = layout_of(command);
  const std::optional<AddressRange> range = address_range_of_words();
  if (!range) return;
  if (word_count() > 3) {
    evaluate_argument(4);
    if (argument_error()) return write_status_line("Error in width specifier");
    // A width of 0 prints one item per line, because the column test in the loop then holds on
    // every pass.
    layout.per_line = static_cast<std::uint16_t>(argument_value());
  }
  if (word_count() > 4) return engine::show_message(kMessageTooManyParameters);
  write_status_text("Dumping memory data, Press any key to abort.");
  // 64-bit, so that the walk stops at the top of the address space instead of wrapping.
  std::uint64_t address = range->start;
  std::uint32_t column = 0;
  std::string line;
  // The end is inclusive and only an item's first address is compared with it: words of 4 bytes
  // from 100 to 101 still print one whole item.
  while (address <= range->end && !key_pressed()) {
    if (column >= layout.per_line) column = 0;
    if (column == 0) {
      // Writes the row just completed; on the first pass the line is still empty.
      write_status_line(line);
      line = address_text(static_cast<std::uint32_t>(address));
    }
    line += " " + item_text(static_cast<std::uint32_t>(address), layout.size);
    address += layout.size;
    ++column;
  }
  // A key press drops the row being built, as the message returns before the final write.
  if (key_pressed()) {
    status_blank_line();
    return engine::show_message(kMessageOperatorInterrupt);
  }
  // The column is reset only when another item follows, so a full last row still has a column
  // above 0 and is written here, just like a partial one.
  if (column > 0) write_status_line(line);
}

}  // namespace kv::command
