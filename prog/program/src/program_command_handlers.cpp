/*
 * Puts the programming commands in front of the algorithm's handlers: run_own is asked first, and
 * a command that it does not recognise goes on to rest(). The remaining calls are forwarded
 * unchanged, apart from trim_value_to_program, which is answered here.
 */
#include "kv/prog/algo/algorithm_command_handlers.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/page_buffer.h"
#include "kv/prog/arm/trim_state.h"
#include "kv/prog/command_table.h"
#include "kv/prog/program/erase_commands.h"
#include "kv/prog/program/production_commands.h"
#include "kv/prog/program/program_commands.h"
#include "kv/prog/program/protection_commands.h"
#include "kv/prog/program/read_back_commands.h"

namespace kv::prog::program {
namespace {

class ProgramCommandHandlers final : public CommandHandlers {
 public:
  void run(std::uint16_t command) override {
    // Dropped on both sides of the command: bytes cached earlier must not be read during it, nor
    // bytes cached during it be served once the flash may have changed.
    algo::invalidate_page_buffer();
    if (!run_own(command)) rest().run(command);
    if (command == kCM && command_active(kPM)) reprogram_pending_data();
    algo::invalidate_page_buffer();
  }
  bool initialise_algorithm() override { return rest().initialise_algorithm(); }
  void run_initialisation_routine() override { rest().run_initialisation_routine(); }
  bool communication_check() override { return rest().communication_check(); }
  void drop_algorithm_settings() override { rest().drop_algorithm_settings(); }
  bool trim_value_to_program() override {
    const TrimSettings& trim = trim_settings();
    // True needs trimming enabled, a value set and a trim byte that still reads 0xFF; a byte of
    // 0x7F gives false.
    if (!trim.enabled || !trim.value_set) return false;
    const std::uint32_t at = algo::module_address(algo::loaded_algorithm().module, trim.address);
    return (algo::algorithm_target().read_memory(at, 1) & 0xFF) == 0xFF;
  }
  void write_programming_results(std::int32_t code) override { rest().write_programming_results(code); }

 private:
  static CommandHandlers& rest() { return algo::algorithm_command_handlers(); }

  static bool run_own(std::uint16_t command) {
    switch (command) {
      case kPM:
        program_module_command();
        return true;
      case kPR:
        program_range_command();
        return true;
      case kPB:
        program_bytes_command();
        return true;
      case kPW:
        program_words_command();
        return true;
      default:
        // The first group to return true ends the search, so the order decides who gets a number
        // that two groups know.
        return run_erase_command(command) || run_read_back_command(command) ||
               run_protection_command(command) || run_production_command(command);
    }
  }
};

}  // namespace

CommandHandlers& program_command_handlers() {
  static ProgramCommandHandlers handlers;
  return handlers;
}

}  // namespace kv::prog::program
