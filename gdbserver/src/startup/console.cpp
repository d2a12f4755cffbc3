/*
 * Chooses where console text goes: to an installed sink if there is one, otherwise to standard
 * output, flushed after each write.
 */
#include "kv/gdbserver/console.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace kv::gdbserver {
namespace {

class StandardOutput final : public ConsoleSink {
 public:
  void write_line(std::string_view line) override {
    // One write per line, so lines of several threads do not interleave.
    std::string whole(line);
    whole += '\n';
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    std::fflush(stdout);
  }
  void write_text(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
};

// Not owned: an installed sink must live until it has been replaced and no thread uses it any
// more.
std::atomic<ConsoleSink*> installed{nullptr};

}  // namespace

ConsoleSink& console_sink() {
  static StandardOutput standard_output;
  ConsoleSink* sink = installed.load();
  return sink != nullptr ? *sink : standard_output;
}

// Returns the previous sink so the caller can put it back; nullptr selects standard output again.
ConsoleSink* set_console_sink(ConsoleSink* sink) { return installed.exchange(sink); }

}  // namespace kv::gdbserver
