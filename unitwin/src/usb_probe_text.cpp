// The six rewrites of a USB probe's long description, each on the result of
// the one before. Positions are those of the characters, from 1.
#include <string>

#include "kv/kstring.h"
#include "kv/unitwin/port_descriptions.h"
#include "kv/unitwin/probe_profile.h"

namespace kv::unitwin {
namespace {

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// 1-based position of the first `part`; 0 when there is none.
std::size_t position(std::string_view text, std::string_view part) {
  const std::size_t at = text.find(part);
  return at == std::string_view::npos ? 0 : at + 1;
}

void erase_first(std::string& text, std::string_view part) {
  const std::size_t at = text.find(part);
  if (at != std::string::npos) text.erase(at, part.size());
}

// Two characters after the first ':', where the product name goes.
std::size_t name_position(const std::string& text) { return position(text, ":") + 2; }

// The text between the name position and the first "REV" becomes `name`.
void name_up_to_revision(std::string& text, std::string_view name) {
  const std::size_t k = name_position(text);
  const std::size_t r = position(upper_case(text), "REV");
  const std::size_t at = std::min(k - 1, text.size());
  if (r > k) text.erase(at, r - k);
  text.insert(at, name);
}

// The tail from the name position up to and with the universal marker
// becomes "Tethra Universal".
void name_universal_probe(std::string& text) {
  const std::size_t at = std::min(name_position(text) - 1, text.size());
  std::string tail = text.substr(at);
  const std::size_t q = position(tail, kUniversalMarker);
  tail.erase(0, std::min(tail.size(), q + kUniversalMarker.size() - 1));
  text = text.substr(0, at) + "Tethra Universal" + tail;
}

}  // namespace

std::string rewrite_usb_probe_text(std::string text, std::string_view xkp) {
  erase_first(text, "USB-TQ-12 REF : ");
  erase_first(text, "USB-TQ-12 : ");
  if (contains(text, "DEMO")) text += " *";
  if (contains(text, xkp)) name_up_to_revision(text, "Tethra ARM ");
  if (contains(text, kUniversalMarker)) name_universal_probe(text);
  if (contains(text, kFxMarker)) name_up_to_revision(text, "Tethra Universal FX ");
  return text;
}

}  // namespace kv::unitwin
