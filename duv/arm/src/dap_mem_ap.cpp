// The MEM-AP: the CSW cache, word access and the debug registers behind it.
#include "core_state.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/shift_queue.h"

namespace kv::arm {
namespace {

constexpr std::uint32_t kCswSizeAndIncrementMask = 0xFFFFFFE8;
constexpr std::uint32_t kCswDefaults = 0x23000042;
constexpr std::uint32_t kCswAutoIncrement = 0x10;

std::uint8_t current_ap() { return current_core_settings().apsel; }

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
  write_ap_register(current_ap(), kApTar, address);
  queue_ap_register_read(current_ap(), kApDrw);
  queue_sticky_error_check();
  // The check's entries carry no read flag, so the DRW value survives decoding them.
  flush_queue(kDecodeAll);
  const std::uint32_t value = extract_dap_read_data(dap_read_high_bits(), dap_read_value());
  set_dap_read_value(value);
  return value;
}

void mem_ap_write_word(std::uint32_t address, std::uint32_t value) {
  set_ap_csw_access_size(4, false);
  write_ap_register(current_ap(), kApTar, address);
  write_ap_register(current_ap(), kApDrw, value);
  queue_sticky_error_check();
}

void arm_write_debug_register(std::uint32_t address, std::uint32_t value) {
  write_ap_register(current_ap(), kApTar, address);
  write_ap_register(current_ap(), kApDrw, value);
  queue_sticky_error_check();
}

std::uint32_t arm_read_debug_register(std::uint32_t address) {
  const arm_core_type type = current_core_settings().core_type;
  if (type == cortex_A || type == cortex_A57 || type == cortex_A53) {
    write_ap_register(current_ap(), kApTar, address);
    queue_ap_register_read(current_ap(), kApDrw);
    queue_sticky_error_check();
    flush_queue(kDecodeAll);
    const std::uint32_t value = extract_dap_read_data(dap_read_high_bits(), dap_read_value());
    set_dap_read_value(value);
    return value;
  }
  if (is_cortex_m_type(type)) return mem_ap_read_word(address);
  return 0;
}

}  // namespace kv::arm
