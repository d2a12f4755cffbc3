// The separately updatable boot regions of probes and programmers that run
// the extended firmware (bootloader, bootstrap, application), rewritten
// through sessions of scrambled commands; the wait for a probe that
// restarts; and the parameter buffer and scrambled channel that the logic
// programmers share (kv/probe/scrambled_channel_format.h holds the wire form).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kv::probe {

inline constexpr std::size_t kProbeParameterBufferSize = 1536;
using ProbeParameterBuffer = std::array<std::uint8_t, kProbeParameterBufferSize>;
// A command's parameter bytes start at its first byte.
ProbeParameterBuffer& probe_parameter_buffer();

// Escape 7, the sub-command and a fresh random word; its key scrambles the
// parameters sent next and restores the reply.
void start_scrambled_command(std::uint8_t sub_command);
// Parameter bytes 0 to n - 1 (scrambled first when asked), the last one
// through the 5000 ms exchange. True when the link is good.
bool send_shift_program(std::size_t n, bool scrambled);
// Parameter bytes 0 to n - 1 scrambled, the last one typed (packet type 26,
// offset 0, the short exchange).
void send_scrambled_parameters(std::size_t n);
// A reply byte of the current scrambled command back in clear; `position`
// counts from its first reply byte.
std::uint8_t unscramble_probe_byte(std::uint8_t b, std::size_t position);

// Update kinds: 1 USB probe bootloader, 2 programmer bootloader, 3 programmer
// bootstrap, 4 USB probe application, 5 programmer application.
inline constexpr std::uint8_t kUsbBootloader = 1;
inline constexpr std::uint8_t kProgrammerBootloader = 2;
inline constexpr std::uint8_t kProgrammerBootstrap = 3;
inline constexpr std::uint8_t kUsbApplication = 4;
inline constexpr std::uint8_t kProgrammerApplication = 5;

bool begin_boot_region_session();
bool end_boot_region_session();
bool erase_boot_region(std::uint8_t kind, std::uint32_t address);
bool blank_check_boot_region(std::uint32_t length, std::uint32_t address);
// The boot-region block write: the block at `address`, in as many writes as packets need.
bool write_boot_region_block(std::uint8_t kind, std::span<const std::uint8_t> block, std::uint32_t address);
// Kind 5 writes every block; the others skip blocks that are all 0xFF.
bool boot_block_needs_writing(std::uint8_t kind, std::span<const std::uint8_t> block);
// 0, or for an FX probe with extended firmware the logic type its run mode names.
std::uint8_t query_probe_run_mode();

// Restarts the probe (it does not answer) and waits until it is back, by
// the interface kind of the open port; HS_ERROR tells the outcome.
bool wait_for_probe_restart(std::uint32_t timeout_ms);

// One boot region rewritten from the latest image of its kind.
bool update_boot_region(std::uint8_t kind);

// A probe driven through the probe-firmware library, rewritten through its
// bootloader entries from the latest image (a stored image or a plain
// object file).
bool update_embedded_probe_firmware();

}  // namespace kv::probe
