// The control record of our stand-in probe-firmware library: tests script
// its devices and answers and read back what the library was asked. A test
// reaches the copy the product loaded through the exported
// kvfake_pirrel_control entry.
#pragma once

#include <cstdint>

#include "kv/packed.h"

namespace kvfake {

inline constexpr int kFakePirrelMaxDevices = 24;
inline constexpr int kFakePirrelDataSize = 64;
inline constexpr int kFakePirrelFlashSize = 0x10000;

struct KV_PACKED FakePirrelControl {
  std::int32_t device_count;  // what pirrel_init reports
  std::uint8_t open_result;   // PirrelErrT of pirrel_open
  std::uint8_t exchange_result;
  std::uint8_t version_result;
  std::uint8_t bootloader_result;
  // Bytes 2..9 of the version buffer, per device index.
  std::uint8_t versions[kFakePirrelMaxDevices][8];
  std::int32_t opened_index;  // -1 when closed
  std::int32_t open_calls;
  std::int32_t close_calls;
  std::int32_t init_hardware_calls;
  std::int32_t exchange_calls;
  std::uint8_t last_command;
  std::int32_t last_length_in;
  std::uint8_t last_data[kFakePirrelDataSize];
  // The answer of the next exchanges: data bytes and their count.
  std::int32_t reply_length;
  std::uint8_t reply[kFakePirrelDataSize];
  std::uint32_t last_block_address;
  std::uint32_t last_block_count;
  // The embedded firmware's flash behind the bootloader entries. Bootloader
  // opens fail while refusals are left (the jumper is not yet in); the
  // entries work only between a bootloader open and the next debug open.
  std::int32_t bootloader_refusals;
  std::uint8_t in_bootloader;
  // When not 0 and programmed, the eight version bytes come from the flash here.
  std::uint32_t version_address;
  std::int32_t flash_erases;
  std::int32_t flash_programs;
  std::int32_t flash_verifies;
  std::uint8_t flash[kFakePirrelFlashSize];
  // The target entries (speed, reset, halt, go, step, memory blocks) answer
  // this status; the memory blocks reach the flash above at their address.
  std::uint8_t target_result;
  std::uint32_t speed_set;       // the last value given to pirrel_set_speed
  std::uint32_t speed_reported;  // what pirrel_get_speed reports
  std::int32_t set_speed_calls;
  std::int32_t get_speed_calls;
  std::uint8_t last_reset_kind;
  std::int32_t reset_calls;
  std::int32_t halt_calls;
  std::int32_t go_calls;
  std::int32_t step_calls;
  std::uint8_t last_access[2];  // the two access bytes of the last memory block call
  std::int32_t write_block_calls;
  std::int32_t write_fill_calls;
  std::int32_t read_block_calls;
  // When not 0: what pirrel_get_speed reports from the first reset into
  // background (the special-feature command 1 with the byte 0xFF) on.
  std::uint32_t speed_after_reset;
};
KV_CHECK_RECORD(FakePirrelControl, 4 + 4 + kFakePirrelMaxDevices * 8 + 5 * 4 + 1 + 4 + 64 + 4 + 64 + 8 + 4 +
                                       1 + 4 + 12 + kFakePirrelFlashSize + 1 + 8 + 8 + 1 + 16 + 2 + 12 + 4);

using FakePirrelControlEntry = FakePirrelControl*();

// Where the exchanges go instead of the scripted reply while one is set, for
// a probe that stands before an emulated target: the command, the data's
// length (in: the bytes sent; out: the reply's, at most
// kFakePirrelDataSize - 2) and the data buffer; the answer is the entry's status.
using FakePirrelExchangeHandler = std::uint8_t(void* context, std::uint8_t command, std::int32_t* length,
                                               std::uint8_t* data);
// kvfake_pirrel_set_exchange_handler; nullptr puts the scripted reply back.
using FakePirrelSetExchangeHandlerEntry = void(FakePirrelExchangeHandler* handler, void* context);

}  // namespace kvfake
