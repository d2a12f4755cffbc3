/*
 * Keeps the parsed options and the raw argument list in one static record shared by the program.
 */
#include "kv/gdbserver/server_options.h"

#include "kv/unit_state.h"

namespace kv::gdbserver {
namespace {

struct ServerOptionsState {
  ServerOptions options;
  std::vector<std::string> arguments;
};

ServerOptionsState& state() {
  static UnitState<ServerOptionsState> s;
  return *s;
}

}  // namespace

// The reference is modifiable: the option handlers write through it, and main reads the result
// after parsing.
ServerOptions& server_options() { return state().options; }

void set_program_arguments(std::vector<std::string> arguments) { state().arguments = std::move(arguments); }

const std::vector<std::string>& program_arguments() { return state().arguments; }

}  // namespace kv::gdbserver
