// Firmware blocks, the programmer's shift speed, the logic update, region
// CRCs and the manufacturing image record.
#include <algorithm>
#include <string>

#include "kv/kstring.h"
#include "kv/sap/sap_commands.h"
#include "kv/sap/sapinterface.h"
#include "kv/time_base.h"

namespace kv::sap {

namespace {

constexpr std::uint8_t kUnlockBlock = 0x30;
// Some command bytes here also occur among the text queries: 0x1D asks for the firmware version as
// a query packet and sets the shift speed as a control packet. The packet type therefore has to
// match the command.
constexpr std::uint8_t kShiftSpeed = 0x1D;
constexpr std::uint8_t kProgramBlock = 0x07;
constexpr std::uint8_t kEraseBlock = 0x05;
constexpr std::uint8_t kFpgaStatus = 0x20;
constexpr std::uint8_t kStartFpgaUpdate = 0x1F;
constexpr std::uint8_t kRegionCrc = 0x28;
constexpr std::uint8_t kManufacturingInfo = 0x29;
constexpr std::uint32_t kFpgaUpdateWaitMs = 12000;

// The send result is not looked at, only the first reply byte. On Ethernet a request that ends in
// an error has that byte set to 0, so callers see status 0.
std::uint8_t status_of(const CommandStream& request, std::uint8_t packet_type) {
  send_sap_command(request, packet_type);
  return reply_first_byte();
}

}  // namespace

std::uint8_t unlock_firmware_block(std::uint8_t block) {
  CommandStream request(kUnlockBlock);
  request.add(byte_param(block));
  return status_of(request, kSapPacketQuery);
}

// The speed travels as its low five bits, then the next seven: 100 is sent as 4 and 3, since 3 *
// 32 + 4 = 100. Bits above the twelfth are dropped.
std::uint8_t set_device_shift_speed(std::uint16_t speed) {
  CommandStream request(kShiftSpeed);
  request.add(byte_param(speed & 0x1F)).add(byte_param((speed >> 5) & 0x7F));
  return status_of(request, kSapPacketControl);
}

// Sends the data in order, one request per chunk: 500 bytes go out as 228, 228 and 44, at offsets
// 0, 228 and 456. A status of 0 stops the loop, with the earlier chunks already sent. Empty data
// sends nothing and gives true.
bool program_firmware_block(std::uint32_t address, std::span<const std::uint8_t> data) {
  for (std::size_t offset = 0; offset < data.size();) {
    const std::size_t chunk = std::min(kFirmwareChunkBytes, data.size() - offset);
    CommandStream request(kProgramBlock);
    request.add(long_param(address + static_cast<std::uint32_t>(offset)))
        .add(word_param(static_cast<std::uint16_t>(chunk)))
        .add(data.subspan(offset, chunk));
    offset += chunk;
    if (status_of(request, kSapPacketControl) == 0) return false;
  }
  return true;
}

std::uint8_t erase_firmware_block(std::uint8_t block) {
  CommandStream request(kEraseBlock);
  request.add(byte_param(block));
  return status_of(request, kSapPacketControl);
}

bool fpga_update_succeeded() {
  send_sap_command(CommandStream(kFpgaStatus), kSapPacketControl);
  // The reply is put in upper case first, so its own letter case does not matter.
  return upper_case(get_reply_string()).find("SUCCESSFULLY") != std::string::npos;
}

// Blocks the caller for twelve seconds before asking for the outcome. The reply to the start
// request is not examined; the status query alone decides the result.
bool start_fpga_update(std::uint8_t value) {
  CommandStream request(kStartFpgaUpdate);
  request.add(byte_param(value));
  send_sap_command(request, kSapPacketControl);
  sleep_ms(kFpgaUpdateWaitMs);
  return fpga_update_succeeded();
}

std::uint32_t get_region_crc(std::uint32_t address, std::uint32_t length) {
  CommandStream request(kRegionCrc);
  request.add(long_param(address)).add(long_param(length));
  send_sap_command(request, kSapPacketControl);
  return reply_long();
}

// The reply holds the values in the opposite order to the parameters: bytes 0 to 3 go to second,
// bytes 4 to 7 to first.
void get_manufacturing_image_info(std::uint32_t& first, std::uint32_t& second) {
  send_sap_command(CommandStream(kManufacturingInfo), kSapPacketControl);
  second = reply_long();
  first = std::uint32_t{reply_byte(4)} << 24 | std::uint32_t{reply_byte(5)} << 16 |
          std::uint32_t{reply_byte(6)} << 8 | reply_byte(7);
}

}  // namespace kv::sap
