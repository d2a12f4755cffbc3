// Command batching on a USB probe: commands that answer nothing but their
// acknowledge are framed one after another into a batch, which goes out as
// one probe command (escape 7, sub-command 20, the count of batched
// commands, then each command with its own 0xAA 0x55 frame header). The
// probe runs them in order and answers one 0xEE per command.
//
// Other transports batch nothing: every call here does nothing there.
#pragma once

#include <cstdint>

namespace kv::probe {

inline constexpr std::uint8_t kCommandBatchSubCommand = 20;
// How long the probe may take over a whole batch.
inline constexpr std::uint32_t kCommandBatchTimeoutMs = 3500;

bool probe_command_batch_active();
std::uint16_t batched_command_count();
// Bytes of the batched commands with their frame headers.
std::uint16_t probe_command_batch_length();

// An empty batch, active from now on.
void begin_probe_command_batch();
// Completes the command collected with send_probe_byte by `last` and moves it,
// framed, into the batch instead of sending it; a batch that has no room for
// it is flushed first. While the handshake is bad the command is dropped, as
// send_probe_byte drops it; one too long for any batch turns it bad.
void batch_pending_probe_command(std::uint8_t last);
// Sends the batched commands (none: nothing is sent) and begins a new batch.
// TRUE when each was acknowledged; otherwise the handshake is bad.
bool flush_probe_command_batch(std::uint32_t timeout_ms);
// Drops whatever is batched and ends batching (a fresh contact).
void clear_probe_command_batch();

}  // namespace kv::probe
