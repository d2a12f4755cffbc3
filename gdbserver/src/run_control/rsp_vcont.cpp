/*
 * Maps a vCont packet onto the plain step and resume handlers. The first action alone decides:
 * later actions and the thread id are ignored, and a signal number is checked but not passed on.
 */
#include "kv/gdbserver/rsp_vcont.h"

#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/rsp_threads.h"

namespace kv::gdbserver {
namespace {

constexpr std::string_view kActionsPrefix = "vCont;";
constexpr std::size_t kSignalDigits = 2;
constexpr std::string_view kMalformed = "E00";

// The action before its thread id, when it is one of c, C + signal, s, S + signal.
std::optional<char> served_action(std::string_view action) {
  action = action.substr(0, action.find(':'));
  if (action == "c" || action == "s") return action.front();
  if (action.size() != 1 + kSignalDigits || (action.front() != 'C' && action.front() != 'S'))
    return std::nullopt;
  if (!parse_hex_number(action.substr(1))) return std::nullopt;
  // "C05:1" is cut to "C05", its digits are checked, and 'C' becomes 'c'.
  return static_cast<char>(action.front() - 'A' + 'a');
}

}  // namespace

// This list must name the same actions that served_action accepts, as clients choose from it.
std::string vcont_actions(ConnectionFlags&, std::string_view) { return "vCont;c;C;s;S"; }

std::string vcont_packet(ConnectionFlags& flags, std::string_view payload) {
  if (!payload.starts_with(kActionsPrefix)) return std::string(kMalformed);
  const std::string_view actions = payload.substr(kActionsPrefix.size());
  // Without a semicolon find gives npos, and substr takes the whole text.
  const std::optional<char> first = served_action(actions.substr(0, actions.find(';')));
  if (!first) return std::string(kMalformed);
  return *first == 's' ? thread_step(flags, "s") : thread_resume(flags, "c");
}

}  // namespace kv::gdbserver
