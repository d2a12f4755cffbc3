// The block buffer and the direct S-record load's state (one per library copy).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "kv/load/object_download.h"
#include "kv/short_str.h"

namespace kv::load::detail {

struct DownloadState {
  std::array<std::uint8_t, kObjectBlockBytes> data{};
  std::uint32_t count = 0;
  std::uint32_t block_start = 0;
  std::uint32_t current_address = 0;
  // The address that continues the block; none while it is empty.
  std::optional<std::uint32_t> expected_address;
  bool verify_mode = false;
  bool load_error = false;
  ShortStr255 file_name;
  bool ask_for_file = true;
  ShortStr255 last_loaded_file_name;
};

DownloadState& download_state();

}  // namespace kv::load::detail
