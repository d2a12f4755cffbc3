// The four probe slots of the registry and their owners.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "kv/kstring.h"
#include "registry_state.h"

namespace kv::registry {
namespace {

using registry_detail::load_from_segment;
using registry_detail::load_slot_owner;
using registry_detail::store_in_segment;
using registry_detail::store_slot_owner;

constexpr std::string_view kMakerName = "Kelvane";

// Slots count from 1, which leaves 0 free as the "no slot" result of claim_registry_slot.
bool valid_slot(std::uint32_t n) { return n >= 1 && n <= kRegistrySlotCount; }

// Fields count from 0 and come back trimmed: index 2 of "a,b, c" is "c". Too few commas give an
// empty string.
std::string comma_field(std::string_view text, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    const std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) return {};
    start = comma + 1;
  }
  // In the last field find returns npos; npos minus start still exceeds what is left, so substr
  // stops at the end of the text.
  return trim_string(text.substr(start, text.find(',', start) - start));
}

// Under the caller's lock.
std::string slot_text(std::uint32_t n) {
  return load_from_segment(registry_slot_offset(n), kRegistrySlotTextSize);
}

void store_slot(std::uint32_t n, std::string_view text, std::int32_t owner) {
  store_in_segment(text, registry_slot_offset(n), kRegistrySlotTextSize);
  store_slot_owner(n, owner);
}

// A pid that no process holds any more; a process of another user still counts.
bool owner_gone(std::int32_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

// The caller holds the registry lock. Slots with owner 0 stay as they are, because owner_gone
// accepts positive pids only.
void empty_slots_of_gone_owners() {
  for (std::uint32_t n = 1; n <= kRegistrySlotCount; ++n)
    if (!slot_text(n).empty() && owner_gone(load_slot_owner(n))) store_slot(n, "", 0);
}

}  // namespace

// A text that opens with the maker's name has its serial in the third field, any other text in the
// first: "Kelvane,X,123" and "123,X" both give "123".
std::string registry_slot_serial(std::string_view slot_text) {
  const std::string first = comma_field(slot_text, 0);
  return first == kMakerName ? comma_field(slot_text, 2) : first;
}

ShortStr255 read_registry_slot(std::uint32_t n) {
  if (!valid_slot(n)) return {};
  return ShortStr255(read_shared_memory_string(registry_slot_offset(n), kRegistrySlotTextSize));
}

// The owner becomes 0, so neither the clean-up of gone owners nor release_registry_slot will empty
// this slot later. Without the lock nothing is written.
void write_registry_slot(std::string_view text, std::uint32_t n) {
  if (!valid_slot(n) || !shared_memory_attached()) return;
  registry_detail::RegistryLock lock;
  if (lock.held()) store_slot(n, text, 0);
}

std::int32_t read_registry_slot_owner(std::uint32_t n) {
  if (!valid_slot(n) || !shared_memory_attached()) return 0;
  registry_detail::RegistryLock lock;
  return lock.held() ? load_slot_owner(n) : 0;
}

// One lock spans clean-up, search and store, so two processes cannot take the same slot. A slot
// counts as free by its empty text, not by its owner. The result is 0 when no slot is free or the
// registry cannot be used.
std::uint32_t claim_registry_slot(std::string_view text) {
  if (!shared_memory_attached()) return 0;
  try {
    registry_detail::RegistryLock lock;
    if (!lock.held()) return 0;
    // Done before the search, so that a slot left by a dead process can be claimed in this same
    // call.
    empty_slots_of_gone_owners();
    for (std::uint32_t n = 1; n <= kRegistrySlotCount; ++n) {
      if (!slot_text(n).empty()) continue;
      store_slot(n, text, ::getpid());
      return n;
    }
    return 0;
  } catch (...) {
    return 0;
  }
}

// Empties every slot that this process owns under the serial, and returns how many there were.
std::uint32_t release_registry_slot(std::string_view serial) {
  if (!shared_memory_attached()) return 0;
  try {
    const std::string wanted = trim_string(serial);
    // An empty serial would equal that of a slot without one, so it is turned away before the
    // comparison.
    if (wanted.empty()) return 0;
    registry_detail::RegistryLock lock;
    if (!lock.held()) return 0;
    const std::int32_t me = ::getpid();
    std::uint32_t emptied = 0;
    for (std::uint32_t n = 1; n <= kRegistrySlotCount; ++n) {
      if (load_slot_owner(n) != me || registry_slot_serial(slot_text(n)) != wanted) continue;
      store_slot(n, "", 0);
      ++emptied;
    }
    return emptied;
  } catch (...) {
    return 0;
  }
}

}  // namespace kv::registry
