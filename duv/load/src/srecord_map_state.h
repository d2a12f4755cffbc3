// The reading state of format module 1, shared by every core's front end
// (the callers run one load at a time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "text_file.h"

namespace kv::load::detail {

struct SRecordMapState {
  TextFile srecord;
  bool srecord_open = false;
  std::string srecord_path;
  std::vector<std::uint8_t> map;
  std::size_t map_position = 0;
  bool map_open = false;
  std::string map_path;
  bool no_data = false;
  // Where and why the last record or entry was bad, for the error text.
  std::string error_detail;
};

SRecordMapState& srecord_map_state();

}  // namespace kv::load::detail
