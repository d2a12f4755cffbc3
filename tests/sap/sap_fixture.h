// Every unit of the programmer protocol in its load-time state, for one test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/sap/sapinterface.h"
#include "kv/unit_state.h"
#include "kvemu/sap/programmer_model.h"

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

// Each request the programmer received: its packet type, then the command bytes.
inline std::vector<std::vector<std::uint8_t>> requests_as_bytes(const kvemu::sap::ProgrammerModel& model) {
  std::vector<std::vector<std::uint8_t>> out;
  for (const auto& request : model.requests()) {
    std::vector<std::uint8_t> bytes{request.packet_type};
    bytes.insert(bytes.end(), request.command.begin(), request.command.end());
    out.push_back(bytes);
  }
  return out;
}

}  // namespace kvtest
