// -showhardware and -getportlist: what the probe library finds, printed one
// entry a line; the library is bound only while it is asked.
#pragma once

#include <string>

namespace kv::gdbserver {

// The library's list of supported hardware, each entry written like the
// command-line options it stands for ("-INTERFACE=... -PORT=...").
void show_hardware_of(const std::string& library_path);
// The ports of each probe family, with the family's label.
void list_ports_of(const std::string& library_path);

}  // namespace kv::gdbserver
