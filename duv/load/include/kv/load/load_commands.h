// The load commands of the command language, as the target command
// interpreter calls them: LOAD and HLOAD (a file through the load front end,
// then its object records into the target), LOADALL, LOADV and VERIFY (an
// S-record file straight into the target, or compared with it), LOAD_BIN and
// LOADV_BIN. Their output goes to the status output and, through
// kv/load/load_services.h, to the message tables.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kv::load {

// A command as the interpreter parsed it.
struct LoadCommandLine {
  std::string_view text;               // the command text (no core prefix, no comment)
  std::span<const std::string> words;  // words[0] is the command word
};

// LOAD and HLOAD: the file name is the text after the first blank, so that
// names may contain blanks.
void LOAD(const LoadCommandLine& command);
void HLOAD(const LoadCommandLine& command);
// Word 2 names the S-record file unless it holds "*" (then the host would be
// asked for one). LOADALL and LOADV then hand the map file of the same name
// to the map-file command.
void LOADALL(const LoadCommandLine& command);
void LOADV(const LoadCommandLine& command);
void VERIFY(const LoadCommandLine& command);
// There is no file dialog in this library: both end with "Load aborted - No
// file specified." (LOADV_BIN twice).
void LOAD_BIN(const LoadCommandLine& command);
void LOADV_BIN(const LoadCommandLine& command);

}  // namespace kv::load
