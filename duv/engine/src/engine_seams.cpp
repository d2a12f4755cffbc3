// The installed command runner and connection services. They are not unit
// state: the scoped installers put the previous ones back themselves.
#include "kv/engine/command_runner.h"
#include "kv/engine/connection_services.h"

namespace kv::engine {
namespace {

CommandRunner*& installed_runner() {
  static CommandRunner* runner = nullptr;
  return runner;
}

ConnectionServices*& installed_services() {
  static ConnectionServices* services = nullptr;
  return services;
}

}  // namespace

CommandRunner& command_runner() {
  static CommandRunner knows_no_command;
  CommandRunner* installed = installed_runner();
  return installed ? *installed : knows_no_command;
}

CommandRunner* set_command_runner(CommandRunner* runner) {
  CommandRunner* previous = installed_runner();
  installed_runner() = runner;
  return previous;
}

ConnectionServices& connection_services() {
  static ConnectionServices do_nothing;
  ConnectionServices* installed = installed_services();
  return installed ? *installed : do_nothing;
}

ConnectionServices* set_connection_services(ConnectionServices* services) {
  ConnectionServices* previous = installed_services();
  installed_services() = services;
  return previous;
}

}  // namespace kv::engine
