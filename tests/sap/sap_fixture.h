// Every unit of the programmer protocol in its load-time state, for one test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/ethernet/internal/ethernet_reset.h"
#include "kv/sap/internal/sap_reset.h"
#include "kv/sap/sapinterface.h"
#include "kv/serial/serial_library.h"
#include "kv/testing/shared_sandbox.h"

namespace kvtest {

inline void reset_programmer_units() {
  kv::testing::reset_shared_units();
  kv::internal::reset_ethernet_unit();
  kv::internal::reset_sapinterface();
  kv::internal::reset_serial_library();
}

class SapTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_programmer_units(); }
  void TearDown() override {
    kv::close_sap_port();
    reset_programmer_units();
  }
};

inline bool any_line_contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace kvtest
