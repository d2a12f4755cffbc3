// Where the server's files are: everything is found relative to the folder of
// the running program, so an installed tree and the build tree work alike.
#pragma once

#include <string>

namespace kv::gdbserver {

// The folder of the running program, with a trailing "/".
std::string program_folder();

// The files the server loads, under a program folder (with its trailing "/").
std::string session_library_path(const std::string& folder);
std::string probe_library_path(const std::string& folder);

}  // namespace kv::gdbserver
