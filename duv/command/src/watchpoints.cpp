// The data watchpoints: one table for all cores, put into the current core's
// watchpoint comparators 1..4 for a run.
#include <string>
#include <vector>

#include "breakpoint_code.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/command/breakpoints.h"
#include "kv/command_exception.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/unit_state.h"

namespace kv::command {
namespace {

struct WatchpointState {
  std::vector<watchpoint_rec> watchpoints;
};

std::vector<watchpoint_rec>& watchpoints() {
  static UnitState<WatchpointState> s;
  return s->watchpoints;
}

// Both ends belong to the range: $1000-$1003 contains $1003 but not $1004.
bool contains(const watchpoint_rec& w, std::uint32_t address) {
  return w.start <= address && address <= w.end;
}

std::string range_text(const watchpoint_rec& w) {
  return "$" + hex_long(w.start).str() + "-$" + hex_long(w.end).str();
}

// The closing parenthesis matches the one opened in the text of report_preset_watchpoint.
std::string_view preset_suffix(std::uint8_t type) {
  return type == 1 ? ",Write)" : type == 2 ? ",Read)" : ",Read/Write)";
}
std::string_view listing_suffix(std::uint8_t type) {
  return type == 1 ? " Write-Only" : type == 2 ? " Read-Only" : " Read/Write";
}

// A watchpoint's comparator follows from its table position alone. Inserting and collecting must
// therefore see the same table order, or a hit would be credited to the wrong entry.
std::uint32_t comparator_of(std::size_t i) { return static_cast<std::uint32_t>(i + 1); }

}  // namespace

std::uint32_t watchpoint_count() { return static_cast<std::uint32_t>(watchpoints().size()); }

// Numbers start at 1, and 0 throws like one past the end. The reference points into the table, so
// do not hold it across an addition or removal.
const watchpoint_rec& watchpoint_at(std::uint32_t number) {
  if (number < 1 || number > watchpoint_count())
    throw CommandException("There is no watchpoint " + std::to_string(number) + ".");
  return watchpoints()[number - 1];
}

// A full table, a reversed range or an access type outside 1..3 is refused. A start equal to the
// end is accepted, and overlaps with existing entries are not checked.
bool add_watchpoint(std::uint32_t start, std::uint32_t end, std::uint8_t access_type) {
  if (watchpoint_count() >= kMaxWatchpoints || start > end || access_type < 1 || access_type > 3)
    return false;
  watchpoints().push_back({start, end, access_type, false});
  return true;
}

// Removes every range that contains the address, and later entries move up. With $100-$1FF and
// $300-$3FF, removing at $150 turns the second into watchpoint 1, on comparator 1.
void remove_watchpoints_at(std::uint32_t address) {
  std::erase_if(watchpoints(), [address](const watchpoint_rec& w) { return contains(w, address); });
}

bool watchpoint_hit_at(std::uint32_t address) {
  for (const watchpoint_rec& w : watchpoints())
    if (w.hit && contains(w, address)) return true;
  return false;
}

void clear_watchpoint_hits() {
  for (watchpoint_rec& w : watchpoints()) w.hit = false;
}

void clear_watchpoints() { watchpoints().clear(); }

// Also clears the hit flags, so that after the run they tell only about that run.
void insert_watchpoints() {
  std::vector<watchpoint_rec>& all = watchpoints();
  for (std::size_t i = 0; i < all.size(); ++i) {
    arm::arm_set_watchpoint(all[i].start, all[i].end, all[i].access_type, comparator_of(i));
    all[i].hit = false;
  }
  flush_target_writes();
}

// Counterpart of insert_watchpoints: removing a comparator returns whether it was hit, so this one
// call both frees it and sets the flag.
void collect_watchpoint_hits() {
  std::vector<watchpoint_rec>& all = watchpoints();
  for (std::size_t i = 0; i < all.size(); ++i) all[i].hit = arm::arm_remove_watchpoint(comparator_of(i));
  flush_target_writes();
}

// Stops at the first match in table order, so at most one line is written. With `report` false it
// only answers the question.
bool report_preset_watchpoint(bool report) {
  for (const watchpoint_rec& w : watchpoints()) {
    if (!watchpoint_hit_at(w.start)) continue;
    if (report)
      write_status_line("Preset watchpoint encountered. (" + range_text(w) +
                        std::string(preset_suffix(w.access_type)));
    return true;
  }
  return false;
}

void list_watchpoints() {
  const std::vector<watchpoint_rec>& all = watchpoints();
  if (all.empty()) return write_status_line("No watchpoints.");
  for (std::size_t i = 0; i < all.size(); ++i)
    write_status_line("WP" + hex_byte(static_cast<std::uint8_t>(i + 1)).str() + ": " + range_text(all[i]) +
                      std::string(listing_suffix(all[i].access_type)));
}

}  // namespace kv::command
