// The three data-storage exports through which a host hands the library
// its image, byte by byte, and an S-record file handed over that way.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kv/dbinfo/per_core.h"
#include "kv/load/load_front_end.h"

extern "C" {
void prog_clear_object_info();
void prog_add_byte_to_data_storage(std::uint32_t address, std::uint8_t value);
void prog_done_adding_bytes_to_storage();
}

// False when the load front end does not read the file.
inline bool hand_over_srecord_file(const std::string& path) {
  if (!kv::load::load_file_data(path, kv::load::load_type::Load_object)) return false;
  prog_clear_object_info();
  std::uint32_t start = 0;
  std::uint16_t length = 0;
  std::array<std::uint8_t, kv::dbinfo::kMaxObjectBlockBytes> data{};
  kv::dbinfo::rewind_object_records();
  while (kv::dbinfo::next_object_record(start, length, data))
    for (std::uint16_t i = 0; i < length; ++i) prog_add_byte_to_data_storage(start + i, data[i]);
  prog_done_adding_bytes_to_storage();
  kv::dbinfo::clear_object_records();
  return true;
}
