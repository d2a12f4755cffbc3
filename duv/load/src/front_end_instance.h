// The front end of one core: its activity, load log, source-file name table
// and load folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostic_output.h"
#include "kv/short_str.h"

namespace kv::load::detail {

struct FrontEnd {
  bool active = false;
  FrontEndDiagnostic load_log{"test.dat"};
  std::vector<std::string> source_names;  // entry n at n - 1, grown on demand
  std::uint32_t source_name_count = 0;
  ShortStr255 load_folder;
};

// The instance of the current debug-information core, started on first use.
FrontEnd& front_end();

// A load-log line: written only while the dump flag is on and the log open.
void log_line(std::string_view text);
// With the dump flag on, the load log is opened when it is not open yet.
void open_load_log_when_dumping();

}  // namespace kv::load::detail
