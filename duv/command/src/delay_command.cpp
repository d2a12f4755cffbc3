/*
 * Pauses for the number of milliseconds given as the command's argument, until the time is up or a
 * key is pressed. The argument is read in decimal whatever the default radix is, so 100 means 100
 * ms and not 256.
 */
#include <string>

#include "kv/command/argument.h"
#include "kv/command/command_handlers.h"
#include "kv/command/command_parser.h"
#include "kv/engine/messages.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/time_base.h"

namespace kv::command {
namespace {

constexpr std::uint32_t kMessageInvalidValue = 1;
constexpr std::int32_t kMicrosecondsPerMs = 1000;

// Restores the previous radix when it goes out of scope, which covers the early return on a bad
// argument too.
class DecimalArguments {
 public:
  DecimalArguments() : saved_(default_radix()) { set_default_radix(10); }
  ~DecimalArguments() { set_default_radix(saved_); }
  DecimalArguments(const DecimalArguments&) = delete;
  DecimalArguments& operator=(const DecimalArguments&) = delete;

 private:
  std::uint8_t saved_;
};

// The product is 64-bit: a long wait never wraps to a short one.
void wait_unless_aborted(std::int32_t ms) {
  const std::int64_t length = std::int64_t{ms} * kMicrosecondsPerMs;
  const std::int64_t start = get_time_microseconds();
  // Waiting in steps of 1 ms lets a key press end a long delay promptly. A negative count gives a
  // negative length, so the loop does not wait.
  while (!key_pressed() && get_time_microseconds() - start <= length)
    delay_in_microseconds_no_async(kMicrosecondsPerMs);
}

}  // namespace

void delay_command() {
  if (word_count() > 2) return write_status_line("Error: Too many parameters.");
  const DecimalArguments decimal;
  evaluate_argument(2);
  if (argument_error()) return engine::show_message(kMessageInvalidValue);
  const auto ms = static_cast<std::int32_t>(argument_value());
  write_status_text("Delaying for " + std::string(long_to_str(ms).view()) + "mS ... ");
  wait_unless_aborted(ms);
  write_status_line(key_pressed() ? "Aborted." : "Done.");
}

}  // namespace kv::command
