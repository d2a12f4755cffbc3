// Where execute_command hands a line: the command runner of the command
// language. Until one is installed every line is unknown (the current
// command stays -1), so execute_command answers -1.
//
//   class Runner final : public kv::engine::CommandRunner { ... };
//   kv::engine::set_command_runner(&runner);            // the library's assembly
//   kv::engine::ScopedCommandRunner use(test_runner);   // tests
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::engine {

inline constexpr std::int32_t kUnknownCommand = -1;

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs one command line that may begin with a core name; a CommandException
  // passes to the caller.
  virtual void execute_command_line(std::string_view) {}
  // The number of the command looked up last; kUnknownCommand when its first
  // word was no keyword.
  virtual std::int32_t current_command() { return kUnknownCommand; }
};

CommandRunner& command_runner();
// nullptr: back to the runner that knows no command. Returns the previous one.
CommandRunner* set_command_runner(CommandRunner* runner);

class ScopedCommandRunner {
 public:
  explicit ScopedCommandRunner(CommandRunner& runner) : previous_(set_command_runner(&runner)) {}
  ~ScopedCommandRunner() { set_command_runner(previous_); }
  ScopedCommandRunner(const ScopedCommandRunner&) = delete;
  ScopedCommandRunner& operator=(const ScopedCommandRunner&) = delete;

 private:
  CommandRunner* previous_;
};

}  // namespace kv::engine
