/*
 * Runs the programming library inside the test process: construction sets the fake clock, hands
 * over the fixture's record and resets the command table, then tests send command lines through
 * the exported functions and search what the fake host or the log collected. RequestReader moves a
 * cursor forward through one captured request.
 */
#include "prog_fixture.h"

#include <stdexcept>

#include "kv/flashprog_api.h"
#include "kv/prog/command_language.h"
#include "kv/prog/session_state.h"
#include "kv/prog/status_window.h"

extern "C" prog_execute_command_fn prog_execute_command;
extern "C" prog_clear_programming_error_fn prog_clear_programming_error;

namespace prog_test {

ProgFrame::ProgFrame() {
  sandbox.clock.set(100'000'000);
  kv::prog::set_interface_record(&record);
  kv::prog::reset_command_table();
}

// Withdraws the pointer while the record member still exists, since members are destroyed after
// this body.
ProgFrame::~ProgFrame() { kv::prog::set_interface_record(nullptr); }

std::int32_t ProgFrame::execute(const std::string& line) { return prog_execute_command(line.c_str()); }

void ProgFrame::clear_error() { prog_clear_programming_error(); }

std::string ProgFrame::host_output() const {
  std::string all;
  for (const std::string& line : sandbox.host.output()) all += line + "|";
  return all;
}

bool ProgFrame::host_output_contains(const std::string& text) const {
  for (const std::string& line : sandbox.host.output())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

void ProgFrame::show_window() {
  link.answer({0xFF});
  ASSERT_TRUE(kv::prog::show_status_window());
}

bool logged(const kv::testing::CapturingLogSink& log, const std::string& text) {
  // The size check comes first because the unsigned subtraction would wrap for a line shorter than
  // the text.
  for (const std::string& line : log.lines())
    if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
      return true;
  return false;
}

std::uint8_t RequestReader::byte() {
  if (at_ >= bytes_.size()) throw std::out_of_range("request ends early");
  return bytes_[at_++];
}

std::uint16_t RequestReader::word() {
  // Read in its own statement because the operands of | have no fixed order; bytes 12 34 give
  // 0x1234.
  const std::uint16_t high = byte();
  return static_cast<std::uint16_t>(high << 8 | byte());
}

std::string RequestReader::text() {
  const std::size_t length = byte();
  std::string s;
  for (std::size_t i = 0; i < length; ++i) s += static_cast<char>(byte());
  return s;
}

}  // namespace prog_test
