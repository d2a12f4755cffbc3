/*
 * Reads target registers and memory for code that works with debug information, translating DWARF
 * register numbers into those of the ARM back end. Register values and names depend on the debug
 * file format: without DWARF conventions each value is 0 and each name "Unknown". Memory reads go
 * to whichever object debug_target_memory() returns, so an installed replacement serves them too.
 */
#include "kv/dbinfo/debug_target_access.h"

#include <string>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/dbinfo/debug_target_memory.h"
#include "kv/dbinfo/per_core.h"
#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/kstring.h"

namespace kv::dbinfo {
namespace {

constexpr std::uint32_t kLastCoreRegister = 30;
constexpr std::uint32_t kLastNamedCoreRegister = 15;
constexpr std::uint32_t kStackPointer = 31;
constexpr std::uint32_t kFirstSingle = 64;
constexpr std::uint32_t kSingleCount = 32;
constexpr std::uint32_t kStatusRegister = 128;
constexpr std::uint32_t kFirstDouble = 256;
constexpr std::uint32_t kDoubleCount = 32;
// The doubles that overlay S0..S31.
constexpr std::uint32_t kOverlaidDoubles = kSingleCount / 2;
// The back end numbers S0..S31 from 64 and the status register 16.
constexpr std::uint32_t kCoreSingleBase = 64;
constexpr std::uint32_t kCoreStatusRegister = 16;

bool uses_dwarf_numbers() { return has_dwarf_conventions(get_debug_file_format()); }

bool in_block(std::uint32_t number, std::uint32_t first, std::uint32_t count) {
  // Testing the lower bound first keeps the unsigned subtraction from wrapping. For the singles,
  // 95 is inside (95 - 64 = 31) and 96 is not (32).
  return number >= first && number - first < count;
}

std::uint32_t core_register(std::uint32_t number) {
  return static_cast<std::uint32_t>(arm::arm_read_core_register(number));
}

// Each double is built from two singles, the lower-numbered one in the low half: D1 is back end
// registers 66 (low) and 67 (high). D16 and above have no singles under them and give 0.
std::uint64_t double_register(std::uint32_t d) {
  if (d >= kOverlaidDoubles) return 0;
  const std::uint32_t low = core_register(kCoreSingleBase + 2 * d);
  const std::uint32_t high = core_register(kCoreSingleBase + 2 * d + 1);
  return std::uint64_t{high} << 32 | low;
}

// Number 31 is the stack pointer, whose back end number depends on the architecture, so it has its
// own path. Unmapped numbers give 0, which a caller cannot tell from a register holding 0.
std::uint64_t dwarf_register(std::uint32_t number) {
  if (number <= kLastCoreRegister) return core_register(number);
  if (number == kStackPointer) return read_debug_stack_pointer();
  if (in_block(number, kFirstSingle, kSingleCount))
    return core_register(kCoreSingleBase + number - kFirstSingle);
  if (number == kStatusRegister) return core_register(kCoreStatusRegister);
  if (in_block(number, kFirstDouble, kDoubleCount)) return double_register(number - kFirstDouble);
  return 0;
}

// Core register 16 holds the program status: xPSR on a Cortex-M core, CPSR on the others.
ShortStr255 status_register_name() {
  return arm::is_cortex_m_type(arm::current_core_settings().core_type) ? "xPSR" : "CPSR";
}

}  // namespace

bool check_register_file() {
  const std::string path = add_path_delimiter(just_pathname(get_support_folder())) + "IEEE695.INI";
  return valid_file_exists(path);
}

// No value means a DWARF number without a name, such as 16 to 31, some of which can still be read;
// "Unknown" means the format has no DWARF numbering at all.
std::optional<ShortStr255> get_debug_register_name(std::uint32_t number) {
  if (!uses_dwarf_numbers()) return ShortStr255("Unknown");
  if (number <= kLastNamedCoreRegister) return ShortStr255("R" + std::to_string(number));
  if (in_block(number, kFirstSingle, kSingleCount))
    return ShortStr255("S" + std::to_string(number - kFirstSingle));
  if (number == kStatusRegister) return status_register_name();
  if (in_block(number, kFirstDouble, kDoubleCount))
    return ShortStr255("D" + std::to_string(number - kFirstDouble));
  return std::nullopt;
}

// Keeps the low 32 bits, so for a double such as 257 (D1) the caller gets only its lower single,
// S2.
std::uint32_t read_debug_register(std::uint32_t number) {
  return static_cast<std::uint32_t>(read_debug_register64(number));
}

std::uint64_t read_debug_register64(std::uint32_t number) {
  return uses_dwarf_numbers() ? dwarf_register(number) : 0;
}

std::uint16_t read_debug_byte(std::uint32_t address) { return debug_target_memory().read_byte(address); }
std::uint32_t read_debug_word(std::uint32_t address) { return debug_target_memory().read_word(address); }
std::uint32_t read_debug_long(std::uint32_t address) { return debug_target_memory().read_long(address); }

// ARMv6 and ARMv7 keep it in core register 13, ARMv8 is read through number 31; any other
// architecture gives 0.
std::uint32_t read_debug_stack_pointer() {
  switch (arm::arm_get_arch()) {
    case arm::ARMv6:
    case arm::ARMv7:
      return core_register(13);
    case arm::ARMv8:
      return core_register(31);
    default:
      return 0;
  }
}

std::uint32_t read_debug_pc() { return arm::arm_read_pc(); }

}  // namespace kv::dbinfo
