// What a host-link identifier may look like before it goes to the service.
#include <algorithm>

#include "kv/host_link_library.h"

namespace kv::hostlink {

bool host_link_identifier_acceptable(std::string_view identifier) {
  if (identifier.empty() || identifier.size() > kMaxHostLinkIdentifierLength) return false;
  return std::all_of(identifier.begin(), identifier.end(), [](char c) { return c > ' ' && c <= '~'; });
}

}  // namespace kv::hostlink
