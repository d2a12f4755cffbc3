// vCont: the client's resume packet. Its c, C, s and S actions go through
// the c and s handlers; the server has one core per port, so the first
// action decides, its thread id is ignored and a signal is dropped.
#pragma once

#include <string>
#include <string_view>

#include "kv/gdbserver/connection_flags.h"

namespace kv::gdbserver {

// "vCont?": the actions served.
std::string vcont_actions(ConnectionFlags& flags, std::string_view payload);
// "vCont;action[:thread]...": resumes (the stop reply comes later) or steps
// (answers the stop reply at once); "E00" for an action that is not served.
std::string vcont_packet(ConnectionFlags& flags, std::string_view payload);

}  // namespace kv::gdbserver
