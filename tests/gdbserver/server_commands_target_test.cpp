// The monitor commands that the server hands to the real session library on
// the emulated Cortex-M4: its answer decides the reply line.
#include <gtest/gtest.h>

#include <string>

#include "emulated_target_test.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/rsp_monitor.h"

namespace kv::gdbserver {
namespace {

class ServerCommandsOnTarget : public testing::EmulatedTargetTest {
 protected:
  static std::string run(const std::string& command) {
    const std::string line = *bytes_of_hex(execute_monitor_command("qRcmd," + lower_hex_of_bytes(command)));
    return line.substr(0, line.size() - 2);
  }
};

TEST_F(ServerCommandsOnTarget, TheFlashLoadListFollowsTheSessionLibrarysAnswers) {
  const struct {
    const char* command;
    bool accepted;
  } steps[] = {
      {"addobjectfile /tmp/first.elf", false},  // no list before its start
      {"startflashload", true},
      {"addobjectfile /tmp/first.elf", true},
      {"seterasecommand EM", true},
      {"seterasecommand erase_all", false},  // only an erase command of the programming language
      {"setunlockcommand", true},
      {"endflashload", false},  // a listed file that does not load fails the load, nothing programmed
      {"addobjectfile /tmp/second.elf", false},
  };
  for (const auto& step : steps)
    EXPECT_EQ(run(step.command),
              std::string(step.accepted ? "Command Executed successfully: " : "Unrecognized Command: ") +
                  step.command);
}

}  // namespace
}  // namespace kv::gdbserver
