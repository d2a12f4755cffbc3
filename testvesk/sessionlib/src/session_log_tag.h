// The tag of the session library's sink lines. While the log is buffered and
// the session's state record is known, a host that collects several
// libraries' logs sees "VESKINT" + the session number + ":"; the direct back
// end's lines carry no tag. Linked in place of the shared units' tag objects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kv::sessionlib {

void set_log_buffering(bool on);
// The session whose state record the log reads; nothing before start-up.
void set_tagged_session(std::optional<std::uint32_t> session);

std::string session_log_tag();

}  // namespace kv::sessionlib
