// The image reader's state, shared by its source files only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "kv/probe/firmware_image.h"

namespace kv::probe::probe_detail {

struct ObjectRunState {
  std::array<std::uint8_t, kObjectRunLength> run{};
  std::uint32_t run_length = 0;
  std::uint32_t current_address = 0;
  std::optional<std::uint32_t> next_expected;
  bool store_failed = false;
  std::uint32_t total = 0;
  // The record cursor of next_object_byte.
  std::uint32_t record_address = 0;
  std::uint16_t record_length = 0;
  ObjectRun record_bytes{};
  std::uint32_t byte_index = 0;
  bool cursor_valid = false;
  std::string last_error;
  bool banner_missing = false;
  // One past the last byte the boot-region update takes from the image.
  std::uint32_t image_end_address = 0;
};

ObjectRunState& object_run_state();
// Empties the run and the counters before a read.
void start_object_runs();

}  // namespace kv::probe::probe_detail
