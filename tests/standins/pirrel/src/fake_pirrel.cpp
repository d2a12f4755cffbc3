// Our own probe-firmware library: the 20 entries the binding resolves,
// answering from a control record that tests script.
#include <algorithm>
#include <cstring>

#include "kvfake/pirrel_control.h"

namespace {

// Built on first use and shared by all entries. Apart from the closed index and the erased flash
// everything starts at zero, so the scripted results read as kOk, but pirrel_open refuses every
// index until a test sets device_count.
kvfake::FakePirrelControl& control() {
  static kvfake::FakePirrelControl c = [] {
    kvfake::FakePirrelControl init{};
    init.opened_index = -1;
    std::memset(init.flash, 0xFF, sizeof init.flash);
    return init;
  }();
  return c;
}

struct ExchangeHandler {
  kvfake::FakePirrelExchangeHandler* handler = nullptr;
  void* context = nullptr;
};

ExchangeHandler& exchange_handler() {
  static ExchangeHandler h;
  return h;
}

constexpr std::uint8_t kOk = 0;
constexpr std::uint8_t kFail = 1;
constexpr std::uint8_t kInvalidParameter = 2;
constexpr std::uint8_t kCommandFailed = 6;

bool in_flash(std::uint32_t address, std::uint32_t count) {
  // The sum is made in 64 bits: in 32 bits, address 0xFFFFFFFF with count 2 would wrap to 1 and
  // pass. A block that ends exactly at the flash size still fits.
  return std::uint64_t{address} + count <= kvfake::kFakePirrelFlashSize;
}

bool flash_programmed(std::uint32_t address, std::uint32_t count) {
  // Address 0 stands for "no version in flash". Otherwise a single byte other than 0xFF in the
  // range counts as programmed.
  if (address == 0 || !in_flash(address, count)) return false;
  const std::uint8_t* at = control().flash + address;
  return std::any_of(at, at + count, [](std::uint8_t b) { return b != 0xFF; });
}

// The entries work only in bootloader mode, on the flash that exists.
std::uint8_t bootloader_entry(std::uint32_t address, std::uint32_t count) {
  auto& c = control();
  // The block is noted before the checks, so a test can also see the address and count of a
  // refused call. A scripted failure wins over the mode and range checks.
  c.last_block_address = address;
  c.last_block_count = count;
  if (c.bootloader_result != kOk) return c.bootloader_result;
  if (c.in_bootloader == 0 || !in_flash(address, count)) return kCommandFailed;
  return kOk;
}

// The target's memory is the flash array; a block outside it is refused.
std::uint8_t target_memory_entry(std::uint8_t first, std::uint8_t second, std::uint32_t address,
                                 std::uint32_t count) {
  auto& c = control();
  c.last_access[0] = first;
  c.last_access[1] = second;
  c.last_block_address = address;
  c.last_block_count = count;
  if (c.target_result != kOk) return c.target_result;
  return in_flash(address, count) ? kOk : kInvalidParameter;
}

}  // namespace

extern "C" {

kvfake::FakePirrelControl* kvfake_pirrel_control() { return &control(); }

void kvfake_pirrel_set_exchange_handler(kvfake::FakePirrelExchangeHandler* handler, void* context) {
  exchange_handler() = {handler, context};
}

void pirrel_DLL_VERSION() {}

std::uint8_t pirrel_open(std::uint8_t device_index) {
  auto& c = control();
  ++c.open_calls;
  // The second bound keeps opened_index inside the versions table, which pirrel_get_version
  // indexes without a check of its own, even if a test scripts a larger device_count.
  if (device_index >= c.device_count || device_index >= kvfake::kFakePirrelMaxDevices)
    return kInvalidParameter;
  // A scripted failure leaves the earlier opened_index and the bootloader mode as they were.
  if (c.open_result == kOk) {
    c.opened_index = device_index;
    c.in_bootloader = 0;
  }
  return c.open_result;
}

std::uint8_t pirrel_close() {
  ++control().close_calls;
  control().opened_index = -1;
  return kOk;
}

// Fields of the packed record are read by value: a reference to one may be misaligned.
std::uint8_t pirrel_init() {
  const std::int32_t count = control().device_count;
  // Without the clamp the cast would wrap: a count of 300 would be reported as 44, and -1 as 255.
  return static_cast<std::uint8_t>(std::clamp(count, 0, 255));
}

std::uint8_t pirrel_init_hardware() {
  ++control().init_hardware_calls;
  return control().opened_index >= 0 ? kOk : kFail;
}

std::uint8_t pirrelAPI_exchange_special_feature_command(std::uint8_t command, std::int32_t* length,
                                                        std::uint8_t* data) {
  auto& c = control();
  ++c.exchange_calls;
  c.last_command = command;
  c.last_length_in = *length;
  // last_length_in keeps the caller's raw length, while the copy is bounded by the record's
  // buffer: a length of 100 is noted as 100 but stores 64 bytes.
  const std::int32_t in = std::clamp(*length, 0, kvfake::kFakePirrelDataSize);
  std::memcpy(c.last_data, data, static_cast<std::size_t>(in));
  if (c.opened_index < 0) return kFail;
  if (c.exchange_result != kOk) return c.exchange_result;
  constexpr std::uint8_t kSync = 1;
  const std::uint32_t speed_after_reset = c.speed_after_reset;
  // Runs only once the open and exchange_result checks have passed, and before the handler or
  // scripted reply, so the new speed holds whichever of them answers.
  if (command == kSync && in == 1 && data[0] == 0xFF && speed_after_reset != 0)
    c.speed_reported = speed_after_reset;
  if (const ExchangeHandler h = exchange_handler(); h.handler != nullptr) {
    const std::uint8_t result = h.handler(h.context, command, length, data);
    // The handler reports its reply length through the same pointer. A length outside 0 to 62
    // turns its status into kFail.
    return *length >= 0 && *length <= kvfake::kFakePirrelDataSize - 2 ? result : kFail;
  }
  const std::int32_t reply_length = c.reply_length;
  // The same limit for the scripted reply: a reply_length of 64 copies 62 bytes and reports 62.
  const std::int32_t out = std::clamp(reply_length, 0, kvfake::kFakePirrelDataSize - 2);
  std::memcpy(data, c.reply, static_cast<std::size_t>(out));
  *length = out;
  return kOk;
}

std::uint8_t pirrel_get_version(std::uint8_t* buffer) {
  auto& c = control();
  if (c.opened_index < 0) return kFail;
  // Bytes 0 and 1 are left alone, so the caller's buffer needs at least 10 bytes. A programmed
  // version in flash then replaces the scripted one, and the buffer is filled even when
  // version_result is a failure.
  std::memcpy(buffer + 2, c.versions[c.opened_index], 8);
  if (flash_programmed(c.version_address, 8)) std::memcpy(buffer + 2, c.flash + c.version_address, 8);
  return c.version_result;
}

std::uint8_t pirrel_set_speed(std::uint32_t speed) {
  ++control().set_speed_calls;
  // Setting does not change what pirrel_get_speed reports; that comes from speed_reported alone,
  // so a test can script a probe that answers a different speed.
  control().speed_set = speed;
  return control().target_result;
}

std::uint8_t pirrel_get_speed(std::uint32_t* speed) {
  ++control().get_speed_calls;
  *speed = control().speed_reported;
  return control().target_result;
}

std::uint8_t pirrel_target_reset(std::uint8_t reset_kind) {
  ++control().reset_calls;
  control().last_reset_kind = reset_kind;
  return control().target_result;
}

std::uint8_t pirrel_target_halt() {
  ++control().halt_calls;
  return control().target_result;
}

std::uint8_t pirrel_target_go() {
  ++control().go_calls;
  return control().target_result;
}

std::uint8_t pirrel_target_step() {
  ++control().step_calls;
  return control().target_result;
}

std::uint8_t pirrel_bootloader_open_device(std::uint8_t) {
  auto& c = control();
  if (c.bootloader_result != kOk) return c.bootloader_result;
  // With two refusals left, the first two opens fail and the third enters bootloader mode. A
  // scripted bootloader_result returns earlier and uses up none.
  if (c.bootloader_refusals > 0) {
    --c.bootloader_refusals;
    return kFail;
  }
  c.in_bootloader = 1;
  return kOk;
}

std::uint8_t pirrel_bootloader_erase_flash_block(std::uint32_t first, std::uint32_t last) {
  if (last < first) return kInvalidParameter;
  // The last address is part of the block: 0x1000 to 0x13FF erases 0x400 bytes. The order check
  // above keeps the subtraction from wrapping.
  const std::uint32_t count = last - first + 1;
  if (const std::uint8_t result = bootloader_entry(first, count); result != kOk) return result;
  ++control().flash_erases;
  std::memset(control().flash + first, 0xFF, count);
  return kOk;
}

// Flash: programming only clears bits.
std::uint8_t pirrel_bootloader_program_flash_block(std::uint32_t address, std::uint32_t count,
                                                   std::uint8_t* bytes) {
  if (const std::uint8_t result = bootloader_entry(address, count); result != kOk) return result;
  ++control().flash_programs;
  // Writing 0xF0 over 0x3C leaves 0x30, so a block must be erased first for its bytes to read back
  // as sent.
  for (std::uint32_t i = 0; i < count; ++i) control().flash[address + i] &= bytes[i];
  return kOk;
}

std::uint8_t pirrel_bootloader_verify_flash_block(std::uint32_t address, std::uint32_t count,
                                                  std::uint8_t* bytes) {
  if (const std::uint8_t result = bootloader_entry(address, count); result != kOk) return result;
  // Counts the compares that ran, mismatches included. It tells a mismatch from a refusal for mode
  // or range, as both answer kCommandFailed.
  ++control().flash_verifies;
  return std::memcmp(control().flash + address, bytes, count) == 0 ? kOk : kCommandFailed;
}

std::uint8_t pirrel_write_block(std::uint8_t first, std::uint8_t second, std::uint32_t address,
                                std::uint8_t* data, std::uint32_t count) {
  // The memory block entries count each call before the checks, unlike the bootloader entries,
  // whose counters leave out refused calls.
  ++control().write_block_calls;
  if (const std::uint8_t result = target_memory_entry(first, second, address, count); result != kOk)
    return result;
  // A plain copy that can set bits as well as clear them, so no erase is needed before it.
  std::memcpy(control().flash + address, data, count);
  return kOk;
}

// The fill value is the first data byte.
std::uint8_t pirrel_write_fill(std::uint8_t first, std::uint8_t second, std::uint32_t address,
                               std::uint8_t* data, std::uint32_t count) {
  ++control().write_fill_calls;
  if (const std::uint8_t result = target_memory_entry(first, second, address, count); result != kOk)
    return result;
  std::memset(control().flash + address, data[0], count);
  return kOk;
}

std::uint8_t pirrel_read_block(std::uint8_t first, std::uint8_t second, std::uint32_t address,
                               std::uint8_t* data, std::uint32_t count) {
  ++control().read_block_calls;
  // On a refusal the caller's buffer is left as it was.
  if (const std::uint8_t result = target_memory_entry(first, second, address, count); result != kOk)
    return result;
  std::memcpy(data, control().flash + address, count);
  return kOk;
}

}  // extern "C"
