// The listings of breakpoints and counters: fixed-width items by symbol name,
// a few to a line.
#include <string>
#include <vector>

#include "breakpoint_rows.h"
#include "kv/command/map_symbols.h"
#include "kv/host_services.h"
#include "kv/kstring.h"

namespace kv::command {
namespace {

// Three breakpoint items fill 75 columns and four counter items 76.
constexpr std::size_t kBreakpointItemWidth = 25;
constexpr std::size_t kBreakpointsPerLine = 3;
constexpr std::size_t kCounterItemWidth = 19;
constexpr std::size_t kCountersPerLine = 4;

// Trailing blanks are cut so that the separator follows the name directly and padding is left to
// write_items.
std::string symbol_at(std::uint32_t address) {
  return trim_trailing(map_symbols().symbol_name_at_address(address)).str();
}

// Seven items at three per line give lines of 3, 3 and 1. An empty list writes nothing.
void write_items(const std::vector<std::string>& items, std::size_t width, std::size_t per_line) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    write_status_text(pad_right(items[i], width).view());
    const bool line_full = (i + 1) % per_line == 0;
    // One test covers a full line and the end of the list, so a last item that also fills its line
    // does not cause an extra blank line.
    if (line_full || i + 1 == items.size()) write_status_line("");
  }
}

}  // namespace

void list_breakpoints() {
  const BreakpointRow& row = current_breakpoint_row();
  if (row.count == 0) return write_status_line("No breakpoints currently set.");
  std::vector<std::string> items;
  for (std::uint32_t p = 1; p <= row.count; ++p) {
    const breakpoint_rec& entry = row.entries[p];
    // Shows the passes still to go, in hex, not the count the breakpoint was set with.
    items.push_back(symbol_at(entry.address) + " : " + hex_word(entry.remaining_count).str());
  }
  write_items(items, kBreakpointItemWidth, kBreakpointsPerLine);
}

void list_counters() {
  if (counter_count() == 0) return write_status_line("No counters exist.");
  write_status_line("Existing counters are:");
  std::vector<std::string> items;
  for (std::uint32_t n = 1; n <= counter_count(); ++n) items.push_back(symbol_at(counter_at(n).address));
  write_items(items, kCounterItemWidth, kCountersPerLine);
}

}  // namespace kv::command
