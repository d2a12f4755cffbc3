/*
 * Puts a test between the command language and a fake host. The constructor installs the fake host
 * first and then wraps its output callback, so each line is captured before the test's reaction
 * sees it. Commands go in through the exported entry point, and the results are read back from the
 * captured lines.
 */
#include "command_fixture.h"

#include "kv/command/command_language.h"
#include "kv/engine/debugger_api.h"
#include "kv/host_services.h"

namespace commandtest {
namespace {

std::string text_of(const std::string& line) {
  // The first character is the class character. An empty line is kept as it is, since substr(1)
  // would throw on it.
  std::string text = line.empty() ? line : line.substr(1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
  return text;
}

}  // namespace

CommandTest::CommandTest() : runner_(kv::command::command_language_runner()) {
  sandbox.host.install();
  kv::HostCallbacks callbacks = kv::host_callbacks();
  auto captured = callbacks.log_output;
  callbacks.log_output = [this, captured](const char* text) {
    const bool result = captured(text);
    if (reaction_) reaction_(text_of(text));
    return result;
  };
  kv::install_host_callbacks(std::move(callbacks));
}

std::int32_t CommandTest::run(const std::string& line) {
  return kv::engine::run_command_export(line.c_str());
}

std::vector<std::string> CommandTest::texts() const {
  std::vector<std::string> result;
  for (const std::string& line : sandbox.host.output()) result.push_back(text_of(line));
  return result;
}

int CommandTest::first_text_with(const std::string& part) const {
  const std::vector<std::string> all = texts();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].find(part) != std::string::npos) return static_cast<int>(i);
  return -1;
}

}  // namespace commandtest
