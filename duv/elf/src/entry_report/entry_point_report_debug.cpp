// The debug library's entry-point report: a status line, or with set-PC-on-load
// the PC command run from inside the load command.
#include <string>

#include "entry_point_report.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/elf_reader.h"
#include "kv/engine/command_runner.h"
#include "kv/engine/session_flags.h"
#include "kv/host_services.h"
#include "kv/kstring.h"

namespace kv::elf {
namespace {

// The load runs as a command; the lines it runs must not count as arriving
// while it does.
class CommandsMayRun {
 public:
  CommandsMayRun() : was_running_(engine::command_running()) { engine::set_command_running(false); }
  ~CommandsMayRun() { engine::set_command_running(was_running_); }
  CommandsMayRun(const CommandsMayRun&) = delete;
  CommandsMayRun& operator=(const CommandsMayRun&) = delete;

 private:
  bool was_running_;
};

}  // namespace

void report_elf_entry_point(const ElfReader& reader) {
  const std::string entry(hex_long(reader.elf_header.e_entry).view());
  if (!dbinfo::get_set_pc_on_load()) {
    write_status_line("Entry point of application is address $" + entry +
                      ". Use PC command to point execution pointer to this address.");
    return;
  }
  const CommandsMayRun allowed;
  engine::CommandRunner& runner = engine::command_runner();
  runner.execute_command_line("pc " + entry + "   ;Setting PC to Elf/Dwarf entry point of application.");
  runner.execute_command_line(
      "REM           ;Use the \"Gotil main\" command to run to the \"main\" routine. Requires debug "
      "information.");
}

}  // namespace kv::elf
