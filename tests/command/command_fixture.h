// One test of the command language: every unit reset, the fake clock, a fake
// host whose output lines the test reads (and may react to), and the command
// language installed as execute_command's runner.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kv/engine/command_runner.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace commandtest {

class CommandTest : public ::testing::Test {
 protected:
  CommandTest();

  // execute_command as the host calls it.
  std::int32_t run(const std::string& line);
  // The host's output texts without class character and line end.
  std::vector<std::string> texts() const;
  // The index of the first text that holds `part`, or -1.
  int first_text_with(const std::string& part) const;
  bool shown(const std::string& part) const { return first_text_with(part) >= 0; }
  // Called with each output text as it arrives, after it is captured.
  void on_output(std::function<void(const std::string&)> reaction) { reaction_ = std::move(reaction); }

  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir dir;

 private:
  std::function<void(const std::string&)> reaction_;
  kv::engine::ScopedCommandRunner runner_;
};

}  // namespace commandtest
