// Fresh units under a fake clock, a fake host whose support folder is a
// temporary folder, and the debug log's callback lines.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kv/host_settings.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace prog_support_test {

class SupportTest : public ::testing::Test {
 protected:
  SupportTest() {
    sandbox.host.install();
    EXPECT_TRUE(kv::set_support_folder_override(folder.path()));
    log.attach();
  }

  // Host output lines that contain the text.
  bool host_said(const std::string& text) const {
    for (const std::string& line : sandbox.host.output())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // A debug-log line that ends with the text (after indent and tag).
  bool logged(const std::string& text) const {
    for (const std::string& line : log.lines())
      if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
        return true;
    return false;
  }

  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir folder;
  kv::testing::CapturingLogSink log;
};

}  // namespace prog_support_test
