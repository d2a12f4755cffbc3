// The MEM-AP: the CSW cache, word access and the debug registers behind it.
#include "core_state.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/shift_queue.h"
#include "replay_points.h"

namespace kv::arm {
namespace {

constexpr std::uint32_t kCswSizeAndIncrementMask = 0xFFFFFFE8;
constexpr std::uint32_t kCswDefaults = 0x23000042;
constexpr std::uint32_t kCswAutoIncrement = 0x10;

std::uint8_t current_ap() { return current_core_settings().apsel; }

// One access to the debug address space as a whole: a WAIT replays it from its TAR write.
arm_detail::ReplayGroup debug_access() {
  return arm_detail::ReplayGroup(arm_detail::operation_setup(current_ap()));
}

// TAR, DRW read and the sticky check on the current core's AP, with the CSW
// as it stands; decoding up to the returned index gives the word.
std::int32_t queue_word_read(std::uint32_t address) {
  const auto group = debug_access();
  write_ap_register(current_ap(), kApTar, address);
  const std::int32_t index = queue_ap_register_read(current_ap(), kApDrw);
  queue_sticky_error_check();
  return index;
}

// Flushes, decoding everything: the check's entries carry no read flag, so
// the word survives them.
std::uint32_t flush_and_take_word() {
  flush_queue(kDecodeAll);
  const std::uint32_t value = extract_dap_read_data(dap_read_high_bits(), dap_read_value());
  set_dap_read_value(value);
  return value;
}

}  // namespace

void write_ap_csw(std::uint32_t value) {
  if (value == 0) return;
  write_ap_register(current_ap(), kApCsw, value);
  current_core_settings().cached_csw = value;
}

std::uint32_t set_ap_csw_access_size(std::uint32_t size, bool auto_increment) {
  core_settings_type& core = current_core_settings();
  std::uint32_t c = core.cached_csw;
  if (c == 0) c = (read_ap_register(core.apsel, kApCsw) & 0xFFFFFF00u) | kCswDefaults;
  if (size == 1)
    c &= kCswSizeAndIncrementMask;
  else if (size == 2)
    c = (c & kCswSizeAndIncrementMask) | 1u;
  else if (size == 4)
    c = (c & kCswSizeAndIncrementMask) | 2u;
  if (auto_increment) c |= kCswAutoIncrement;
  if (c == core.cached_csw) return 0;
  write_ap_register(core.apsel, kApCsw, c);
  const std::uint32_t old = core.cached_csw;
  core.cached_csw = c;
  return old;
}

std::uint32_t mem_ap_read_word(std::uint32_t address) {
  set_ap_csw_access_size(4, false);
  queue_word_read(address);
  return flush_and_take_word();
}

void mem_ap_write_word(std::uint32_t address, std::uint32_t value) {
  const auto group = debug_access();
  set_ap_csw_access_size(4, false);
  write_ap_register(current_ap(), kApTar, address);
  write_ap_register(current_ap(), kApDrw, value);
  queue_sticky_error_check();
}

void arm_write_debug_register(std::uint32_t address, std::uint32_t value) {
  const auto group = debug_access();
  write_ap_register(current_ap(), kApTar, address);
  write_ap_register(current_ap(), kApDrw, value);
  queue_sticky_error_check();
}

std::int32_t queue_debug_register_read(std::uint32_t address) {
  const arm_core_type type = current_core_settings().core_type;
  if (is_cortex_m_type(type)) set_ap_csw_access_size(4, false);
  if (is_cortex_m_type(type) || type == cortex_A || type == cortex_A57 || type == cortex_A53)
    return queue_word_read(address);
  return -1;
}

std::uint32_t arm_read_debug_register(std::uint32_t address) {
  if (queue_debug_register_read(address) < 0) return 0;
  return flush_and_take_word();
}

}  // namespace kv::arm
