// The four probe slots of the registry.
#include <string>

#include "kv/kstring.h"
#include "registry_state.h"

namespace kv::registry {
namespace {

bool valid_slot(std::uint32_t n) { return n >= 1 && n <= kRegistrySlotCount; }

// True when the slot text names `serial` as a whole: the text itself or one
// of its comma-separated fields, each trimmed. A serial that is only part of
// a field ("12" in "A123") is another probe.
bool slot_names(std::string_view slot_text, std::string_view serial) {
  std::size_t start = 0;
  while (start <= slot_text.size()) {
    std::size_t comma = slot_text.find(',', start);
    if (comma == std::string_view::npos) comma = slot_text.size();
    if (trim_string(slot_text.substr(start, comma - start)) == serial) return true;
    start = comma + 1;
  }
  return false;
}

}  // namespace

ShortStr255 read_registry_slot(std::uint32_t n) {
  if (!valid_slot(n)) return {};
  return ShortStr255(read_shared_memory_string(registry_slot_offset(n), kRegistrySlotTextSize));
}

void write_registry_slot(std::string_view text, std::uint32_t n) {
  if (valid_slot(n)) write_shared_memory_string(text, registry_slot_offset(n), kRegistrySlotTextSize);
}

std::uint32_t claim_registry_slot(std::string_view text) {
  if (!shared_memory_attached()) return 0;
  try {
    registry_detail::RegistryLock lock;
    if (!lock.held()) return 0;
    for (std::uint32_t n = 1; n <= kRegistrySlotCount; ++n) {
      if (!registry_detail::load_from_segment(registry_slot_offset(n), kRegistrySlotTextSize).empty())
        continue;
      registry_detail::store_in_segment(text, registry_slot_offset(n), kRegistrySlotTextSize);
      return n;
    }
    return 0;
  } catch (...) {
    return 0;
  }
}

std::uint32_t release_registry_slot(std::string_view text) {
  if (!shared_memory_attached()) return 0;
  try {
    const std::string serial = trim_string(text);
    if (serial.empty()) return 0;
    registry_detail::RegistryLock lock;
    if (!lock.held()) return 0;
    std::uint32_t emptied = 0;
    for (std::uint32_t n = 1; n <= kRegistrySlotCount; ++n) {
      const std::string slot =
          registry_detail::load_from_segment(registry_slot_offset(n), kRegistrySlotTextSize);
      if (trim_string(slot).empty() || !slot_names(slot, serial)) continue;
      registry_detail::store_in_segment("", registry_slot_offset(n), kRegistrySlotTextSize);
      ++emptied;
    }
    return emptied;
  } catch (...) {
    return 0;
  }
}

}  // namespace kv::registry
