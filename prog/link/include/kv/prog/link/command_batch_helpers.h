// This library's helpers over the probe's command batching. They batch on a
// USB probe only; on any other link they do nothing.
#pragma once

#include <cstdint>

namespace kv::prog {

// The command collected with send_probe_byte, completed by `last`, goes into
// the batch instead of out to the probe.
void batch_append_command(std::uint8_t last);
// Sends what is batched (the probe has 3.5 s for it) and begins a new batch.
void flush_command_batch_usb();
// Sends what is batched and ends batching.
void end_command_batch();

}  // namespace kv::prog
