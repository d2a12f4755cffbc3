// This library's wrappers of the probe-firmware library's speed and target
// entries (kv/probe/pirrel_binding.h binds them). Each keeps the entry's
// status as the last error status and answers true for status 0. Without
// the library they call nothing, log why and answer false (0 for the speed).
#pragma once

#include <cstdint>

namespace kv::prog {

// The library takes twice the given speed; 0 or negative is refused.
bool pirrel_set_target_speed(std::int32_t speed);
// 500 times the library's value; 0 when it fails.
std::uint32_t pirrel_get_speed();

bool pirrel_do_write_block(std::uint8_t first, std::uint8_t second, std::uint32_t address, std::uint8_t* data,
                           std::uint32_t count);
// The fill value is the first data byte.
bool pirrel_do_write_fill(std::uint8_t first, std::uint8_t second, std::uint32_t address, std::uint8_t* data,
                          std::uint32_t count);
bool pirrel_do_read_block(std::uint8_t first, std::uint8_t second, std::uint32_t address, std::uint8_t* data,
                          std::uint32_t count);

// A hard reset into debug mode.
bool pirrel_do_target_reset();
bool pirrel_do_target_halt();
bool pirrel_do_target_go();
bool pirrel_do_target_step();

}  // namespace kv::prog
