// Device-description and core names as the host gets them: comma lists cut
// to the host's limit, never copied without a bound.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "kv/host_settings.h"
#include "probe_feature_routines.h"

namespace kv::probe::feature_detail {
namespace {

// Turns lists of names into comma-separated text and moves text between strings and the host's raw
// buffers. comma_text quotes names that would break the list, and device_name_list_text narrows a
// list by a filter, falling back to comma_text when there is none. The two buffer helpers each
// work within a length given by the caller.
std::string upper(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters, since std::toupper is undefined for negative char values.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

std::string quoted_if_needed(const std::string& name) {
  if (name.find_first_of(" ,\"") == std::string::npos) return name;
  std::string out = "\"";
  for (char c : name) {
    // A quote inside a name is doubled, so a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

}  // namespace

std::string comma_text(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ',';
    out += quoted_if_needed(name);
  }
  return out;
}

std::string device_name_list_text(const std::vector<std::string>& names, std::string_view filter) {
  if (filter.empty()) return comma_text(names);
  const std::string wanted = upper(filter);
  std::string out;
  for (const std::string& name : names) {
    // The filter may match anywhere in the name, in either case.
    if (upper(name).find(wanted) == std::string::npos) continue;
    if (!out.empty()) out += ',';
    out += name;
  }
  return out;
}

std::string device_description_folder() {
  return std::string(get_support_folder().view()) + "supportFiles_ARM/";
}

// Numbers start at 1 and the first exact match wins; an unknown name gives no value rather than 0.
std::optional<std::uint32_t> core_number_of(const std::vector<std::string>& names, std::string_view name) {
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return std::nullopt;
  return static_cast<std::uint32_t>(found - names.begin()) + 1;
}

// A limit of 0 selects default_limit. The terminator comes on top of the limit, so the buffer
// needs limit + 1 bytes: 20 characters with a limit of 16 fill bytes 0 to 15 and put the zero in
// byte 16.
void copy_text_to_host(std::string_view text, std::uint32_t limit, std::size_t default_limit, void* data) {
  const std::size_t n = std::min<std::size_t>(text.size(), limit != 0 ? limit : default_limit);
  auto* out = static_cast<char*>(data);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The search for the terminator ends at max, so text without one is cut there.
std::string host_text(const void* data, std::size_t max) {
  if (data == nullptr) return {};
  const auto* text = static_cast<const char*>(data);
  return std::string(text, strnlen(text, max));
}

}  // namespace kv::probe::feature_detail
