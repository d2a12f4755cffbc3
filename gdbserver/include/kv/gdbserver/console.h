// Where console lines go: standard output in the program, a capture in tests.
#pragma once

#include <string_view>

namespace kv::gdbserver {

class ConsoleSink {
 public:
  virtual ~ConsoleSink() = default;
  // One whole line, without its line end.
  virtual void write_line(std::string_view line) = 0;
  // The start of a line that the next write_line ends.
  virtual void write_text(std::string_view text) = 0;
};

// The sink in use: standard output, flushed after each line, unless one was
// installed. Not unit state: reset_all_units() leaves it to its ScopedConsoleSink.
ConsoleSink& console_sink();
// nullptr: back to standard output. Returns the previous one (nullptr for the default).
ConsoleSink* set_console_sink(ConsoleSink* sink);

class ScopedConsoleSink {
 public:
  explicit ScopedConsoleSink(ConsoleSink& sink) : previous_(set_console_sink(&sink)) {}
  ~ScopedConsoleSink() { set_console_sink(previous_); }
  ScopedConsoleSink(const ScopedConsoleSink&) = delete;
  ScopedConsoleSink& operator=(const ScopedConsoleSink&) = delete;

 private:
  ConsoleSink* previous_;
};

}  // namespace kv::gdbserver
