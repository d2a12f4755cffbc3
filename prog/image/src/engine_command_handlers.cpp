/*
 * Sends a command number either to one of the two file commands or on to the handler set behind
 * rest(). The one static handler object keeps no state of its own. The other virtual calls pass
 * straight through, except the results record, which a function of this library writes.
 */
#include "kv/prog/engine_command_handlers.h"

#include "kv/prog/command_table.h"
#include "kv/prog/file_commands.h"
#include "kv/prog/programming_results.h"

namespace kv::prog {
namespace {

class EngineCommandHandlers final : public CommandHandlers {
 public:
  void run(std::uint16_t command) override {
    switch (command) {
      case kSS:
        specify_object_file();
        return;
      case kCS:
        choose_serial_file();
        return;
      default:
        rest().run(command);
    }
  }
  bool initialise_algorithm() override { return rest().initialise_algorithm(); }
  void run_initialisation_routine() override { rest().run_initialisation_routine(); }
  bool communication_check() override { return rest().communication_check(); }
  void drop_algorithm_settings() override { rest().drop_algorithm_settings(); }
  bool trim_value_to_program() override { return rest().trim_value_to_program(); }
  // The prog:: qualifier is needed: the bare name would find this member first and call itself
  // without end.
  void write_programming_results(std::int32_t code) override { prog::write_programming_results(code); }

 private:
  static CommandHandlers& rest() { return unbuilt_command_handlers(); }
};

}  // namespace

CommandHandlers& engine_command_handlers() {
  static EngineCommandHandlers handlers;
  return handlers;
}

}  // namespace kv::prog
