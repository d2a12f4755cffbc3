/*
 * Runs debugger command lines in-process against an emulated M4 and hands their output to the
 * tests as plain strings. SetUp must connect the interface before it loads the pattern, and each
 * test then starts from that pattern. Commands go through one function that clears the host's
 * output first, while memory is read and written directly on the emulated core, so checks on
 * memory do not depend on the commands under test.
 */
#include "memory_command_fixture.h"

#include <cstdio>

#include "kv/debugcore_api.h"

namespace uicmdtest {
namespace {

kvemu::cortex_m::CoreConfig core_with_high_ram() {
  kvemu::cortex_m::CoreConfig config = kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4);
  config.ram.push_back({kHighRam, kHighRamSize});
  return config;
}

std::string text_of(const std::string& line) {
  // The first character is the class character. The test for empty is needed because substr(1)
  // throws on an empty string.
  std::string text = line.empty() ? line : line.substr(1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
  return text;
}

}  // namespace

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

MemoryCommandTest::MemoryCommandTest() : t(core_with_high_ram()) {}

void MemoryCommandTest::SetUp() {
  ASSERT_TRUE(t.init_interface());
  std::vector<std::uint8_t> pattern(kWindowSize);
  // Each byte equals the low byte of its address, so 20004010 holds 10 and a misplaced read shows
  // at once.
  for (std::uint32_t i = 0; i < kWindowSize; ++i) pattern[i] = static_cast<std::uint8_t>(i);
  load(kWindow, pattern);
}

std::vector<std::string> MemoryCommandTest::output_of(const std::string& line) {
  t.host().clear_output();
  // EXPECT is used because ASSERT cannot return from a function that has a result.
  EXPECT_NE(execute_command(line.c_str()), -1) << line;
  std::vector<std::string> texts;
  for (const std::string& output : t.host().output()) texts.push_back(text_of(output));
  return texts;
}

std::vector<std::string> MemoryCommandTest::texts_starting(const std::string& line,
                                                           const std::string& prefix) {
  std::vector<std::string> selected;
  for (const std::string& text : output_of(line))
    if (text.starts_with(prefix)) selected.push_back(text);
  return selected;
}

std::vector<std::uint8_t> MemoryCommandTest::peek(std::uint32_t address, std::uint32_t count) {
  std::vector<std::uint8_t> bytes(count);
  EXPECT_TRUE(t.probe().core().peek(address, bytes));
  return bytes;
}

void MemoryCommandTest::load(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
  ASSERT_TRUE(t.probe().core().load(address, bytes));
}

}  // namespace uicmdtest
