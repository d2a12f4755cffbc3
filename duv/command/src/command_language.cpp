/*
 * Lets the engine run command lines and ask for the current command without calling this namespace
 * directly. Both calls are forwarded by one static runner object, which must be installed before
 * the engine can reach it.
 */
#include "kv/command/command_language.h"

#include "kv/command/command_parser.h"
#include "kv/command/runner.h"

namespace kv::command {
namespace {

class CommandLanguage final : public engine::CommandRunner {
 public:
  void execute_command_line(std::string_view line) override { command::execute_command_line(line); }
  std::int32_t current_command() override { return command::current_command(); }
};

}  // namespace

engine::CommandRunner& command_language_runner() {
  static CommandLanguage runner;
  return runner;
}

void install_command_language() { engine::set_command_runner(&command_language_runner()); }

}  // namespace kv::command
