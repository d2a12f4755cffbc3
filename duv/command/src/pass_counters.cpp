// The pass counters: addresses at which a counting run counts hits instead
// of stopping. One table for all cores; while a counting run holds them in
// the target, each keeps the code it covers at the width it was written with.
#include <string>
#include <vector>

#include "breakpoint_code.h"
#include "kv/command/breakpoints.h"
#include "kv/command/map_symbols.h"
#include "kv/command_exception.h"
#include "kv/engine/messages.h"
#include "kv/unit_state.h"

namespace kv::command {
namespace {

constexpr std::uint16_t kTooManyCounters = 14;
constexpr std::uint16_t kCouldNotWriteCounter = 15;

// index is the number, counted from 1, of the counter found last; 0 means that none has been found
// yet.
struct CounterState {
  std::vector<counter> counters;
  std::uint32_t index = 0;
};

CounterState& state() {
  static UnitState<CounterState> s;
  return *s;
}

// The saved code is emptied after it goes back, so a second call does not write the old code
// again. Counters that are not in the target also come through here, with an empty SavedCode.
void take_out(counter& c) {
  put_back_code(c.address, c.saved);
  c.saved = SavedCode{};
}

}  // namespace

// A hit selects the counter for remove_counter; a miss leaves the earlier selection as it was.
bool find_counter(std::uint32_t address) {
  const std::vector<counter>& all = state().counters;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].address == address) {
      state().index = static_cast<std::uint32_t>(i + 1);
      return true;
    }
  }
  return false;
}

std::uint32_t counter_index() { return state().index; }
std::uint32_t counter_count() { return static_cast<std::uint32_t>(state().counters.size()); }

// Numbers run from 1 to counter_count(). The reference points into the vector, so adding or
// removing a counter may invalidate it.
counter& counter_at(std::uint32_t number) {
  if (number < 1 || number > counter_count())
    throw CommandException("There is no counter " + std::to_string(number) + ".");
  return state().counters[number - 1];
}

bool add_counter(std::uint32_t address) {
  if (counter_count() >= kMaxCounters) {
    engine::show_interpreter_message(kTooManyCounters);
    return false;
  }
  counter c;
  c.address = address;
  if (const auto line = map_symbols().source_line_at_address(address)) {
    c.source_file = line->file;
    c.source_line = line->line;
  }
  state().counters.push_back(c);
  return true;
}

// Removes the counter selected by find_counter, which must come first. Its code goes back before
// the entry is erased, because the entry holds the only copy here. Removing number 2 of 3 makes
// the old number 3 the new number 2.
void remove_counter() {
  const std::uint32_t i = state().index;
  if (i < 1 || i > counter_count()) return;
  take_out(counter_at(i));
  state().counters.erase(state().counters.begin() + (i - 1));
}

void clear_counter_hits() {
  for (counter& c : state().counters) c.hits = 0;
}

bool insert_counters() {
  // Counters still in the target come out first; otherwise the breakpoint instruction itself would
  // be saved as the covered code.
  restore_counters();
  bool complete = true;
  for (counter& c : state().counters) {
    if (!write_breakpoint_code(c.address, breakpoint_instruction(), c.saved)) {
      engine::show_interpreter_message(kCouldNotWriteCounter);
      complete = false;
      // Counters written before the failure stay in the target until restore_counters takes them
      // out.
      break;
    }
  }
  flush_target_writes();
  return complete;
}

void restore_counters() {
  for (counter& c : state().counters) take_out(c);
  flush_target_writes();
}

// Unlike take_out this keeps the saved code, which write_counter_again needs to set the same
// counter again.
void put_back_counter_code(std::uint32_t number) {
  const counter& c = counter_at(number);
  put_back_code(c.address, c.saved);
}

bool write_counter_again(std::uint32_t number) {
  counter& c = counter_at(number);
  return write_breakpoint_code_again(c.address, c.saved, kCouldNotWriteCounter);
}

}  // namespace kv::command
