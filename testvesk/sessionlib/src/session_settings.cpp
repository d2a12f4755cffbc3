/*
 * Keeps the session's settings in one shared object and turns text from the host into strings the
 * session owns.
 */
#include "session_settings.h"

#include <algorithm>
#include <cstring>

#include "kv/unit_state.h"

namespace kv::sessionlib {
namespace {

constexpr std::size_t kTextCap = 255;
constexpr std::string_view kNoFileNameCharacters = " *&\\/:|<>\"";

// Without the cast, bytes above 127 would be negative where char is signed, and would count as
// blanks.
bool control_or_blank(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

SessionSettings& session_settings() {
  static UnitState<SessionSettings> settings;
  return *settings;
}

std::string sanitised_project_identifier(std::string_view text) {
  const auto first = std::find_if_not(text.begin(), text.end(), control_or_blank);
  // base() points one past the last character kept. In a text of blanks only, first is the end and
  // last the beginning, so the identifier stays empty and becomes DefaultProject.
  const auto last = std::find_if_not(text.rbegin(), text.rend(), control_or_blank).base();
  std::string identifier = first < last ? std::string(first, last) : std::string();
  if (identifier.empty()) return "DefaultProject";
  std::replace_if(
      identifier.begin(), identifier.end(),
      [](char c) { return kNoFileNameCharacters.find(c) != std::string_view::npos; }, 'x');
  return identifier;
}

std::string copied_text(const char* text) {
  if (text == nullptr) return {};
  return std::string(text, strnlen(text, kTextCap));
}

}  // namespace kv::sessionlib
