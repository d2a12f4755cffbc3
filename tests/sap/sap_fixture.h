// Every unit of the programmer protocol in its load-time state, for one test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/sap/sapinterface.h"
#include "kv/unit_state.h"

namespace kvtest {

class SapTest : public ::testing::Test {
 protected:
  void SetUp() override { kv::reset_all_units(); }
  void TearDown() override {
    kv::sap::close_sap_port();
    kv::reset_all_units();
  }
};

inline bool any_line_contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace kvtest
