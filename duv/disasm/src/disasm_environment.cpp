#include "kv/disasm/disasm_environment.h"

#include "kv/disasm/internal/hex_text.h"
#include "kv/unit_state.h"

namespace kv::disasm {
namespace {

// Stands in until the engine installs its environment: no target, no symbols.
class DetachedEnvironment final : public DisasmEnvironment {
 public:
  // Answering false makes current_instruction_set() choose Thumb while nothing is installed.
  bool arm_is_arm_instruction_state() override { return false; }
  arm_arch_type arm_get_arch() override { return arm_arch_type::ARMv7; }
  bool arm_is_aarch64_state() override { return false; }
  std::uint16_t cached_read_word(std::uint32_t) override { return 0; }
  std::uint32_t cached_read_long(std::uint32_t) override { return 0; }
  void write_status_line(std::string_view) override {}
  bool find_counter(std::uint32_t) override { return false; }
  bool find_breakpoint(std::uint32_t) override { return false; }
  int get_current_core() override { return 1; }
  std::uint8_t breakpoint_counts(int) override { return 0; }
  std::string get_symbol_name_at_address(std::uint32_t address) override {
    return hex_digits(address, 8).str();
  }
};

DetachedEnvironment detached_environment;

struct EnvironmentState {
  DisasmEnvironment* installed = &detached_environment;
};

EnvironmentState& state() {
  static UnitState<EnvironmentState> s;
  return *s;
}

}  // namespace

// The object is not copied or owned here, so it must outlive its installation; pass null before
// destroying it.
void set_disasm_environment(DisasmEnvironment* environment) {
  state().installed = environment ? environment : &detached_environment;
}

DisasmEnvironment& disasm_environment() { return *state().installed; }

}  // namespace kv::disasm
