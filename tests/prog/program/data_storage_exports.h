// The three data-storage exports through which a host hands the library
// its image, byte by byte.
#pragma once

#include <cstdint>

extern "C" {
void prog_clear_object_info();
void prog_add_byte_to_data_storage(std::uint32_t address, std::uint8_t value);
void prog_done_adding_bytes_to_storage();
}
