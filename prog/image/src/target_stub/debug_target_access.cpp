// The evaluators' target access as this library builds it. Its loads read no
// debug information, so no evaluator runs; these answers only let the
// shared debug-information units link without the ARM target access. No
// register or memory of the target is read: every value is 0.
#include "kv/dbinfo/debug_target_access.h"

namespace kv::dbinfo {

bool check_register_file() { return false; }
std::optional<ShortStr255> get_debug_register_name(std::uint32_t) { return std::nullopt; }
std::uint32_t read_debug_register(std::uint32_t) { return 0; }
std::uint64_t read_debug_register64(std::uint32_t) { return 0; }
std::uint16_t read_debug_byte(std::uint32_t) { return 0; }
std::uint32_t read_debug_word(std::uint32_t) { return 0; }
std::uint32_t read_debug_long(std::uint32_t) { return 0; }
std::uint32_t read_debug_stack_pointer() { return 0; }
std::uint32_t read_debug_pc() { return 0; }

}  // namespace kv::dbinfo
