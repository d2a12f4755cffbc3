/*
 * Queues target state changes for a reader that polls them, oldest first, and keeps two facts
 * outside the queue: the text of the event popped last and the last significant state. Pushing
 * writes at one index and popping reads at another, both wrapping round a fixed array held in one
 * shared state object. Peeking looks at the newest unread event, which is also what a push
 * compares against to drop repeats.
 */
#include <array>

#include "kv/engine/target_state.h"
#include "kv/unit_state.h"

namespace kv::engine {
namespace {

// Equal indices mean empty, so one slot stays unused and the ring needs one more than the unread
// limit.
constexpr std::size_t kSlots = kStateRingUnreadLimit + 1;

struct Entry {
  target_state_type code = tgt_Nochange;
  ShortStr255 text;
};

struct StateRing {
  std::array<Entry, kSlots> entries{};
  std::size_t read = 0;
  std::size_t write = 0;
  ShortStr255 current_text;
  target_state_type last_significant = tgt_NotConnected;
};

StateRing& ring() {
  static UnitState<StateRing> s;
  return *s;
}

std::size_t next(std::size_t index) { return (index + 1) % kSlots; }
bool empty() { return ring().read == ring().write; }
// Valid only when the ring is not empty. Adding kSlots before subtracting keeps the unsigned index
// from wrapping: with write at 0 the newest entry is at kSlots - 1.
const Entry& newest() { return ring().entries[(ring().write + kSlots - 1) % kSlots]; }

bool is_significant(target_state_type code) {
  return code == tgt_Running || code == tgt_Halted || code == tgt_NotConnected ||
         code == tgt_DebugInterfaceNotDetected || (code >= tgt_LowPower1 && code <= tgt_reserved_LowPower10);
}

// Indexed by the numeric state code, so the order must follow the enumeration.
constexpr std::array<std::string_view, tgt_last_item + 1> kTexts{
    "Target is Running.",
    "Target is Halted.",
    "Target has Stepped",
    "Target Breakpoint Encountered.",
    "Target Data Breakpoint Encountered.",
    "tgt_NewConfiguration",
    "tgt_Reset",
    "tgt_Message",
    "tgt_Error",
    "tgt_Nochange",
    "Target is not connected.",
    "tgt_reserved2",
    "tgt_reserved3",
    "tgt_reserved4",
    "tgt_reserved5",
    "tgt_reserved6",
    "tgt_reserved7",
    "tgt_reserved8",
    "tgt_reserved9",
    "tgt_redo_screen",
    "tgt_update_mem_and_var",
    "tgt_LowPower1",
    "tgt_LowPower2",
    "tgt_LowPower3",
    "tgt_LowPower4",
    "tgt_LowPower5",
    "tgt_reserved_LowPower6",
    "tgt_reserved_LowPower7",
    "tgt_reserved_LowPower8",
    "tgt_reserved_LowPower9",
    "tgt_reserved_LowPower10",
    "tgt_last_item",
};

}  // namespace

std::string_view target_state_text(std::uint32_t state) { return state < kTexts.size() ? kTexts[state] : ""; }

target_state_type peek_last_state() { return empty() ? tgt_Nochange : newest().code; }

ShortStr255 peek_last_state_text() { return empty() ? ShortStr255() : newest().text; }

void push_target_state(target_state_type code, std::string_view text) {
  const ShortStr255 cut(text);
  // The cut text is compared, since that is what was stored. Only an unread event suppresses a
  // repeat; once it is popped, the same code and text are queued again. A repeat also leaves
  // last_significant as it is.
  if (peek_last_state() == code && peek_last_state_text() == cut) return;
  StateRing& r = ring();
  r.entries[r.write] = {code, cut};
  r.write = next(r.write);
  // A full ring loses its oldest unread event, never all of them.
  if (r.write == r.read) r.read = next(r.read);
  if (is_significant(code)) r.last_significant = code;
}

void replace_last_state_text(target_state_type code, std::string_view text) {
  if (empty() || newest().code != code) return;
  StateRing& r = ring();
  r.entries[(r.write + kSlots - 1) % kSlots].text = text;
}

target_state_type pop_target_state() {
  // An empty ring leaves current_text from the previous pop in place.
  if (empty()) return tgt_Nochange;
  StateRing& r = ring();
  const Entry& entry = r.entries[r.read];
  r.current_text = entry.text;
  r.read = next(r.read);
  return entry.code;
}

// The last popped text and the last significant state survive this.
void clear_state_ring() { ring().read = ring().write = 0; }

target_state_type last_significant_state() { return ring().last_significant; }
void set_last_significant_state(target_state_type state) { ring().last_significant = state; }
ShortStr255 current_state_text() { return ring().current_text; }

}  // namespace kv::engine
