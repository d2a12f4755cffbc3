// The target's core clock as the programming engine measures it: a timing
// loop placed in target RAM whose counter is sampled against the host's time
// base (calibrating the length of two debug transactions once), or counted by
// the probe over its own time units. A measurement that counted nothing or
// went backwards is a failure, never a frequency.
#pragma once

#include <cstdint>

namespace kv::prog {

// Every keyword read of an algorithm file: the timing code is placed and the
// calibration made again at the next measurement.
void mark_clock_measurement_stale();

// The method by the probe: probe-timed on a USB probe driven through the
// probe-firmware library, unless the core is a Cortex-A; host-timed otherwise.
bool measure_target_clock(std::int32_t& frequency_hz);
bool measure_clock_host_timed(std::int32_t& frequency_hz);
bool measure_clock_probe_timed(std::int32_t& frequency_hz);

// Resets the link of a USB probe or programmer, then the cable's idle levels.
void prepare_cable();

// The device description as this library reads it: the low-power debug
// support stays off and the engine's core count is left alone.
void read_device_description(const char* file_name);

}  // namespace kv::prog
