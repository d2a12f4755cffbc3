// File names as the host's file dialogs hand them over: the extension a
// filter offers, the placeholder extension replaced, the last extension
// stripped.
#include <algorithm>
#include <string>

#include "kv/prog/support/file_helpers.h"

namespace kv::prog {
namespace {

constexpr std::string_view kPlaceholderExtension = "$_~";

}  // namespace

std::string dialog_filter_extension(std::string_view filter, int index) {
  if (index < 0) return {};
  std::string_view rest = filter;
  // Captions and patterns alternate between bars, so pattern n starts after bar 2n+1: index 1
  // skips three bars. Too few bars give an empty extension.
  for (int bar = 0; bar < 2 * index + 1; ++bar) {
    const std::size_t at = rest.find('|');
    if (at == std::string_view::npos) return {};
    rest.remove_prefix(at + 1);
  }
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return {};
  rest.remove_prefix(dot + 1);
  // The extension ends at the first blank, wildcard or separator, so "*.s19;*.srec" gives "s19"
  // and "*.*" gives nothing.
  return std::string(rest.substr(0, rest.find_first_of(" *:;?\\|")));
}

std::string apply_dialog_extension(std::string_view name, std::string_view filter, int index) {
  const std::string_view cut = name.substr(0, name.find(".."));
  const std::size_t placeholder = cut.find(kPlaceholderExtension);
  if (placeholder == std::string_view::npos) return std::string(cut);
  std::string result(cut.substr(0, placeholder));
  // The dot is added only when missing: "out.$_~" and "out$_~" both become "out.s19". If the
  // filter offers no extension, the name ends in the dot.
  if (result.empty() || result.back() != '.') result += '.';
  return result + dialog_filter_extension(filter, index);
}

void strip_last_extension(std::string& name) {
  // Dots in folder names must not count: "v1.2\a.b" stays whole.
  const std::size_t folder_end = name.find_last_of("\\/");
  const std::size_t name_start = folder_end == std::string::npos ? 0 : folder_end + 1;
  const std::string_view name_part = std::string_view(name).substr(name_start);
  if (std::count(name_part.begin(), name_part.end(), '.') < 2) return;
  name.erase(name_start + name_part.rfind('.'));
}

}  // namespace kv::prog
