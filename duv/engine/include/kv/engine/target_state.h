// The target states that cross every debugger API, and the ring of state
// events that get_target_state hands to a polling host, oldest first, with
// the text of the event returned last and the last significant state.
//
// The ring holds the 25 newest unread events: a push into a full ring drops
// the oldest unread one, so a burst of events never empties it.
#pragma once

#include <cstdint>
#include <string_view>

#include "kv/short_str.h"

namespace kv::engine {

enum target_state_type : std::uint32_t {
  tgt_Running = 0,
  tgt_Halted = 1,
  tgt_Stepped = 2,
  tgt_Breakpoint = 3,
  tgt_DataBreakpoint = 4,
  tgt_NewConfiguration = 5,
  tgt_Reset = 6,
  tgt_Message = 7,
  tgt_Error = 8,
  tgt_Nochange = 9,
  tgt_NotConnected = 10,
  tgt_DebugInterfaceNotDetected = 11,
  tgt_reserved3 = 12,
  tgt_reserved4 = 13,
  tgt_reserved5 = 14,
  tgt_reserved6 = 15,
  tgt_reserved7 = 16,
  tgt_reserved8 = 17,
  tgt_reserved9 = 18,
  tgt_redo_screen = 19,
  tgt_update_mem_and_var = 20,
  tgt_LowPower1 = 21,
  tgt_LowPower2 = 22,
  tgt_LowPower3 = 23,
  tgt_LowPower4 = 24,
  tgt_LowPower5 = 25,
  tgt_LowPower6 = 26,
  tgt_reserved_LowPower7 = 27,
  tgt_reserved_LowPower8 = 28,
  tgt_reserved_LowPower9 = 29,
  tgt_reserved_LowPower10 = 30,
  tgt_last_item = 31,
};

inline constexpr std::uint32_t kStateRingUnreadLimit = 25;

// The text get_target_state pushes with a state (target_state_texts); empty
// for a number outside the enumeration.
std::string_view target_state_text(std::uint32_t state);

// tgt_Nochange and an empty text while the ring is empty; else the newest entry.
target_state_type peek_last_state();
ShortStr255 peek_last_state_text();
// Nothing when the newest entry has the same code and text (an empty ring
// counts as tgt_Nochange with an empty text). States 0, 1, 10, 11 and 21..30
// also become the last significant state.
void push_target_state(target_state_type code, std::string_view text);
// Replaces the newest entry's text when that entry has `code`.
void replace_last_state_text(target_state_type code, std::string_view text);
// The oldest unread entry, whose text becomes the current text; tgt_Nochange
// (current text kept) when the ring is empty.
target_state_type pop_target_state();
// Empties the ring; the current text and the last significant state stay.
void clear_state_ring();

target_state_type last_significant_state();
void set_last_significant_state(target_state_type state);
ShortStr255 current_state_text();

}  // namespace kv::engine
