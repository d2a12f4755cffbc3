// Input queries through the host.
#include <string>

#include "kv/javalink.h"
#include "kv/kvdialogs.h"
#include "kv/trace_log.h"

namespace kv::hostlink {
namespace {

// value is both the text offered and the place for the answer. It is replaced only after the host
// has accepted, so each failure leaves it untouched.
bool ask_host(std::string_view caption, std::string_view prompt, std::string& value) {
  javalink_begin_request();
  javalink_put_word(3);
  javalink_put_word(1);
  javalink_put_string(caption);
  javalink_put_string(prompt);
  javalink_put_string(value);
  std::string answer;
  bool accepted = false;
  // The reads follow the reply's order, text and then the accepted flag; swapping them would take
  // the text's length byte for the flag.
  if (!KV_Javalink_Transmit() || !javalink_get_text(answer) || !javalink_get_boolean(accepted) || !accepted)
    return false;
  value = std::move(answer);
  return true;
}

}  // namespace

// False covers a hidden query, no link, a refusal and an exception alike; the caller cannot tell
// them apart.
bool KVInputQuery(bool show, std::string_view caption, std::string_view prompt, std::string& value) {
  const bool log = debug_log_active();
  if (log) debug_log_enter("KVInputQuery:" + std::string(caption) + "," + std::string(prompt));
  bool result = false;
  if (show) {
    try {
      result = javalink_active() && ask_host(caption, prompt, value);
    } catch (...) {
      result = false;
    }
  }
  if (log) {
    debug_log(result ? "Result = TRUE" : "Result = FALSE");
    debug_log_leave();
  }
  return result;
}

std::string KVInputBox(std::string_view caption, std::string_view prompt, std::string_view default_value) {
  return KVInputBox(true, caption, prompt, default_value);
}

std::string KVInputBox(bool show, std::string_view caption, std::string_view prompt,
                       std::string_view default_value) {
  const bool log = debug_log_active();
  if (log) debug_log_enter("KVInputBox:" + std::string(caption) + "," + std::string(prompt));
  std::string value(default_value);
  // The result can be ignored: unless the host accepted, value still holds default_value, which is
  // then what the caller gets.
  KVInputQuery(show, caption, prompt, value);
  if (log) {
    debug_log("Result = " + value);
    debug_log_leave();
  }
  return value;
}

}  // namespace kv::hostlink
