// qRcmd's answer line for every result the session library can give.
#include <gtest/gtest.h>

#include <string>

#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/rsp_monitor.h"
#include "kv/gdbserver/session_library.h"

namespace kv::gdbserver {
namespace {

// Binds the session library before each test and unbinds it afterwards, then sends qRcmd packets
// with hex-encoded commands and compares the whole reply. The library's result picks the answer
// line, which comes back as upper-case hex ending in CR LF. A test has to check bound first, since
// the constructor cannot stop it.
class RspMonitor : public ::testing::Test {
 protected:
  RspMonitor() { bound = bind_session_library(KV_SESSIONLIB_COMMANDS); }
  ~RspMonitor() override { unbind_session_library(); }
  bool bound = false;
};

TEST_F(RspMonitor, EachResultGivesItsAnswerLine) {
  ASSERT_TRUE(bound);
  const struct {
    const char* command;
    const char* line;
  } cases[] = {
      {"go", "Command Executed successfully: go"},
      {"fail", "Error Executing Command: fail"},
      {"refresh", "Command Executed successfully: refresh"},  // executed, with a refresh request
      {"odd", ""},
      {"nothing known", "Unrecognized Command: nothing known"},  // -1 compared as signed
  };
  for (const auto& c : cases)
    EXPECT_EQ(execute_monitor_command("qRcmd," + lower_hex_of_bytes(c.command)),
              upper_hex_of_bytes(std::string(c.line) + "\r\n"))
        << c.command;
  // The g is no hex digit, so the reply cannot quote a command. A packet without a comma counts as
  // an empty command instead.
  EXPECT_EQ(execute_monitor_command("qRcmd,6g"), upper_hex_of_bytes("Unrecognized Command String.\r\n"));
  EXPECT_EQ(execute_monitor_command("qRcmd"), upper_hex_of_bytes("Unrecognized Command: \r\n"));
}

}  // namespace
}  // namespace kv::gdbserver
