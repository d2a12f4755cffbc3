// -showhardware and -getportlist: the probe library's lists of supported
// hardware and of the ports it finds.
#include "kv/gdbserver/command_line.h"

namespace kv::gdbserver {

OptionOutcome show_hardware(const std::string&) { return 0; }

OptionOutcome list_ports(const std::string&) { return 0; }

}  // namespace kv::gdbserver
