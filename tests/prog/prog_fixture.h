// The programming library's frame in-process, as after prog_init_interface
// but without a port: fresh units under a fake clock, a fake host with a
// scripted host link, the host's interface-state record and a default
// command table. Handlers of the engine's commands are set per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kv/host_records.h"
#include "kv/prog/command_handlers.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/shared_sandbox.h"
#include "scripted_host.h"

namespace prog_test {

// Each member runs when set; otherwise the call is only counted.
class RecordingHandlers final : public kv::prog::CommandHandlers {
 public:
  void run(std::uint16_t command) override {
    commands.push_back(command);
    if (on_run) on_run(command);
  }
  bool initialise_algorithm() override { return initialise_result; }
  void run_initialisation_routine() override { ++initialisation_routines; }
  bool communication_check() override {
    ++communication_checks;
    return communication_result;
  }
  void drop_algorithm_settings() override {
    ++drops;
    if (drop) drop();
  }
  bool trim_value_to_program() override { return trim_due; }
  void write_programming_results(std::int32_t code) override { results.push_back(code); }

  std::function<void(std::uint16_t)> on_run;
  std::function<void()> drop;
  bool initialise_result = true;
  bool communication_result = true;
  bool trim_due = false;
  std::vector<std::uint16_t> commands;
  std::vector<std::int32_t> results;
  int initialisation_routines = 0;
  int communication_checks = 0;
  int drops = 0;
};

class ProgFrame : public ::testing::Test {
 protected:
  ProgFrame();
  ~ProgFrame() override;

  // prog_execute_command of the export table.
  std::int32_t execute(const std::string& line);
  // The record's copy of the error code (offset 283), read out of the packed record.
  std::int32_t recorded_error() const { return record.field_283; }
  // prog_clear_programming_error of the export table.
  void clear_error();
  // Host output lines (class character first) that contain the text.
  bool host_output_contains(const std::string& text) const;
  std::string host_output() const;
  // The status window as the host sees it after the host answered "shown".
  void show_window();

  kv::testing::SharedSandbox sandbox;
  hostlink_test::ScriptedHost link{sandbox.host};
  vesk_data_struct record{};
};

// A debug-log line (after its indent and tag) that ends with the text.
bool logged(const kv::testing::CapturingLogSink& log, const std::string& text);

// Host-link request bodies after the 23-byte header, read field by field.
class RequestReader {
 public:
  explicit RequestReader(const hostlink_test::Bytes& request) : bytes_(request), at_(23) {}
  std::uint16_t word();
  std::uint8_t byte();
  bool boolean() { return byte() != 0; }
  std::string text();
  bool at_end() const { return at_ >= bytes_.size(); }

 private:
  hostlink_test::Bytes bytes_;
  std::size_t at_;
};

}  // namespace prog_test
