// The parallel-port access on a scripted Windows for one test: every unit
// reset, a FakeWindowsApi installed, and the texts it traces and writes to
// the status output captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/parport/port_access_log.h"
#include "kv/unit_state.h"
#include "kvtest/fake_windows_api.h"

namespace kvtest {

class CapturedPortAccessLog final : public kv::parport::PortAccessLog {
 public:
  void trace(std::string_view text) override { traces.emplace_back(text); }
  void status_line(std::string_view text) override { status_lines.emplace_back(text); }
  std::vector<std::string> traces;
  std::vector<std::string> status_lines;
};

class ParportTest : public ::testing::Test {
 protected:
  ParportTest() { kv::reset_all_units(); }
  ~ParportTest() override { kv::reset_all_units(); }

  FakeWindowsApi api;
  kv::winapi::ScopedWindowsApi installed{api};
  CapturedPortAccessLog log;
  kv::parport::ScopedPortAccessLog installed_log{log};
};

}  // namespace kvtest
