// Block transfers through the probe: 7, 4 writes and 7, 5 reads a block
// that the probe walks with HX from the address before it (on the parallel
// cable the library sets HX itself and the commands carry no address).
// Blocks that the probe cannot take go byte by byte.
#include <algorithm>
#include <string>

#include "bdc_transfer.h"
#include "command_support.h"
#include "kv/unitwin/bdc_commands.h"
#include "kv/unitwin/cable_options.h"
#include "probe_firmware_library.h"

namespace kv::unitwin {

using namespace command_detail;

namespace {

constexpr std::uint8_t kEscape = 7;
constexpr std::uint8_t kBlockWrite = 4;
constexpr std::uint8_t kBlockRead = 5;
constexpr std::uint8_t kReadHx = 0x6C;
constexpr std::uint8_t kWriteHx = 0x4C;
constexpr std::uint32_t kUsbWriteBlock = 1040;
constexpr std::uint32_t kProgrammerWriteBlock = 240;
constexpr std::uint32_t kUsbReadBlock = 528;
constexpr std::uint32_t kOtherBlock = 96;
// The on-chip registers of the direct page, which a block write must not reach.
constexpr std::uint32_t kFirstGuarded = 16;
constexpr std::uint32_t kLastGuarded = 79;

std::uint8_t high(std::uint32_t value) { return static_cast<std::uint8_t>(value >> 8); }
std::uint8_t low(std::uint32_t value) { return static_cast<std::uint8_t>(value); }

bool touches_guarded_range(std::uint32_t address, std::uint32_t count) {
  return address <= kLastGuarded && address + count - 1 >= kFirstGuarded;
}

// Firmware 8 and later, and 6.25 and later of 6, checks the reset vector itself.
bool firmware_checks_vector() {
  const InterfaceRevision& r = interface_revision();
  return r.major >= 8 || (r.major == 6 && r.minor >= 25);
}

bool block_write_allowed(std::uint32_t address, std::uint32_t count) {
  if (!fast_block_capability() || touches_guarded_range(address, count)) return false;
  // That probe's link carries no BDC scripts, so the library checks the target itself.
  if (on_probe_firmware_library()) return true;
  if (on_usb_probe()) return !reset_vector_reads_zero();
  if (firmware_checks_vector()) return TEST_FOR_FREEZE();
  return TEST_FOR_FREEZE() && !reset_vector_reads_zero();
}

bool block_read_allowed() {
  if (!fast_block_capability()) return false;
  if (on_probe_firmware_library()) return true;
  return TEST_FOR_FREEZE() && !reset_vector_reads_zero();
}

// A block the library refused fails the command as a failed link does.
void library_block_done(bool done) {
  if (done) return;
  set_HS_ERROR(0);
  HS_GOOD();
}

std::uint32_t write_block_size() {
  if (on_usb_probe()) return kUsbWriteBlock;
  return on_programmer() ? kProgrammerWriteBlock : kOtherBlock;
}

// On the cable HX walks the block; the target's own HX is put back after.
class CableHxWalk {
 public:
  explicit CableHxWalk(std::uint32_t address) {
    if (!on_cable()) return;
    saved_ = run_bdc_command({{kReadHx}, 2});
    write_hx(static_cast<std::uint16_t>(address - 1));
  }
  void restore() const {
    if (on_cable()) write_hx(saved_);
  }

 private:
  static void write_hx(std::uint16_t value) { run_bdc_command({{kWriteHx, high(value), low(value)}}); }
  std::uint16_t saved_ = 0;
};

void log_block(std::uint32_t before, std::uint32_t size) {
  log_line("BLOCK : ($" + hex(before, 4) + "," + std::to_string(size) + ")");
}

void send_block_header(std::uint8_t command, std::uint32_t address) {
  send_probe_byte(kEscape);
  send_probe_byte(command);
  if (on_cable()) return;
  send_probe_byte(high(address - 1));
  send_probe_byte(low(address - 1));
}

void write_block(std::uint32_t address, const std::uint8_t* bytes, std::uint32_t size) {
  log_block(address - 1, size);
  until_hs_good([&] {
    if (on_cable()) {
      send_probe_byte(kEscape);
      send_last_probe_byte(kBlockWrite);
    } else {
      send_block_header(kBlockWrite, address);
    }
    for (std::uint32_t i = 0; i + 1 < size; ++i) send_probe_byte(bytes[i]);
    send_last_probe_byte(bytes[size - 1]);
  });
  log_line("GOOD.");
}

void read_block(std::uint32_t address, std::uint8_t* bytes, std::uint32_t size) {
  log_block(address - 1, size);
  until_hs_good([&] {
    send_block_header(kBlockRead, address);
    send_probe_byte(high(size));
    send_last_probe_byte(low(size));
    for (std::uint32_t i = 0; i < size; i += 2) {
      RECV16();
      // A failed link holds the word before: it must not become data.
      if (HS_ERROR() == 0) break;
      bytes[i] = static_cast<std::uint8_t>(last_received_value() >> 8);
      bytes[i + 1] = static_cast<std::uint8_t>(last_received_value());
    }
  });
}

// Full blocks, then the remainder.
template <typename Transfer>
void in_blocks(std::uint32_t address, std::uint32_t count, std::uint32_t size, Transfer&& transfer) {
  for (std::uint32_t offset = 0; offset < count; offset += size)
    transfer(address + offset, offset, std::min(size, count - offset));
}

}  // namespace

void PUT_DATA_BYTE_BLOCK(std::uint32_t address, std::uint32_t count, const std::uint8_t* buffer) {
  log_command("PUT_DATA_BYTE_BLOCK($" + hex(address, 8) + ",$" + hex(count, 8) + ")");
  check_target_range(address, count);
  if (count == 0) return;
  if (!block_write_allowed(address, count)) {
    for (std::uint32_t i = 0; i < count; ++i) WRITE_DATA_BYTE(address + i, buffer[i]);
    return;
  }
  if (on_probe_firmware_library()) return library_block_done(library_write_block(address, count, buffer));
  const CableHxWalk walk(address);
  std::uint32_t body = count;
  if (interface_revision().major < 5 && count % 2 != 0) {
    --body;
    WRITE_DATA_BYTE(address + body, buffer[body]);
  }
  in_blocks(address, body, write_block_size(),
            [buffer](std::uint32_t at, std::uint32_t offset, std::uint32_t n) {
              write_block(at, buffer + offset, n);
            });
  walk.restore();
}

void GET_DATA_BYTE_BLOCK(std::uint32_t address, std::uint32_t count, std::uint8_t* buffer) {
  log_command("GET_DATA_BYTE_BLOCK($" + hex(address, 8) + ",$" + hex(count, 8) + ")");
  check_target_range(address, count);
  if (count == 0) return;
  if (!block_read_allowed()) {
    for (std::uint32_t i = 0; i < count; ++i) buffer[i] = READ_DATA_BYTE(address + i);
    return;
  }
  if (on_probe_firmware_library()) return library_block_done(library_read_block(address, count, buffer));
  const CableHxWalk walk(address);
  std::uint32_t body = count;
  if (count % 2 != 0) {
    --body;
    buffer[body] = READ_DATA_BYTE(address + body);
  }
  const std::uint32_t size = on_usb_probe() ? kUsbReadBlock : kOtherBlock;
  in_blocks(address, body, size, [buffer](std::uint32_t at, std::uint32_t offset, std::uint32_t n) {
    read_block(at, buffer + offset, n);
  });
  walk.restore();
}

}  // namespace kv::unitwin
