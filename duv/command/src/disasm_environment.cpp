/*
 * Answers the disassembler's questions about counters, breakpoints and symbol names from the
 * command layer's own tables.
 */
#include "kv/command/disasm_environment.h"

#include "kv/command/breakpoints.h"
#include "kv/command/map_symbols.h"
#include "kv/engine/disasm_environment.h"

namespace kv::command {
namespace {

class CommandDisasmEnvironment final : public engine::EngineDisasmEnvironment {
 public:
  bool find_counter(std::uint32_t address) override { return command::find_counter(address); }
  bool find_breakpoint(std::uint32_t address) override { return command::find_breakpoint(address); }
  std::uint8_t breakpoint_counts(int core) override {
    // Tested before the cast, since -1 would turn into a huge unsigned core number.
    return core < 1 ? 0 : breakpoint_count_of_core(static_cast<std::uint32_t>(core));
  }
  std::string get_symbol_name_at_address(std::uint32_t address) override {
    return map_symbols().symbol_name_at_address(address);
  }
};

}  // namespace

// The environment is static because the disassembler is handed its address, which must stay valid
// after this returns.
void install_disasm_environment() {
  static CommandDisasmEnvironment environment;
  disasm::set_disasm_environment(&environment);
}

}  // namespace kv::command
