/*
 * Puts the algorithm layer in front of the engine's general command handlers. CM loads and enables
 * an algorithm file through PICK_SETUP_FILE, while other commands are passed on to
 * engine_command_handlers(). The remaining overrides either work on the shared loaded_algorithm()
 * record or forward to those same general handlers.
 */
#include "kv/prog/algo/algorithm_command_handlers.h"

#include "kv/prog/algo/algorithm_loader.h"
#include "kv/prog/algo/algorithm_runner.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/module_enable.h"
#include "kv/prog/algo/page_buffer.h"
#include "kv/prog/arm/target_operations.h"
#include "kv/prog/command_table.h"
#include "kv/prog/engine_command_handlers.h"

namespace kv::prog::algo {
namespace {

inline constexpr std::uint32_t kChipResetMarker = 0xFFFFFFFF;

class AlgorithmCommandHandlers final : public CommandHandlers {
 public:
  // Target memory may change between commands: no command reads another's pages.
  void run(std::uint16_t command) override {
    // A command that leaves by an exception skips the invalidation after it, so this one discards
    // what it left behind.
    invalidate_page_buffer();
    if (command == kCM) {
      PICK_SETUP_FILE();
    } else {
      rest().run(command);
    }
    invalidate_page_buffer();
  }
  bool initialise_algorithm() override {
    // The marker makes init_prg return after the processor check, before it reads an algorithm
    // file.
    loaded_algorithm().algorithm_address_marker = kChipResetMarker;
    return init_prg();
  }
  void run_initialisation_routine() override { run_pending_initialisation_routine(); }
  bool communication_check() override {
    // The algorithm answers for itself only while it is running, selected and lists the liveness
    // command; otherwise the general check decides.
    const LoadedAlgorithm& algorithm = loaded_algorithm();
    if (algorithm.options.running_algorithm && algorithm.module.module_selected &&
        command_listed(kLivenessCommand))
      return algorithm_alive();
    return rest().communication_check();
  }
  void drop_algorithm_settings() override {
    LoadedAlgorithm& algorithm = loaded_algorithm();
    algorithm.module.module_selected = false;
    algorithm.user_functions = UserFunctionRead{};
    forget_command_list();
    set_page_read_rules(PageReadRules{});
    programming_target_context() = ProgrammingTargetContext{};
    rest().drop_algorithm_settings();
  }
  bool trim_value_to_program() override { return rest().trim_value_to_program(); }
  void write_programming_results(std::int32_t code) override { rest().write_programming_results(code); }

 private:
  static CommandHandlers& rest() { return engine_command_handlers(); }
};

}  // namespace

CommandHandlers& algorithm_command_handlers() {
  static AlgorithmCommandHandlers handlers;
  return handlers;
}

}  // namespace kv::prog::algo
