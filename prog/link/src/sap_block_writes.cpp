// Block writes that are read back, and firmware-block programs in pieces.
#include <algorithm>

#include "kv/prog/link/sap_block_transfers.h"
#include "kv/sap/sap_commands.h"
#include "sap_requests.h"

namespace kv::prog {

using namespace sap_requests;

namespace {

constexpr std::uint8_t kStrictWrite = ':';
constexpr std::uint8_t kWrite = '4';
constexpr std::uint8_t kProgramPiece = 0x07;

// The request is the code, the address, a 16-bit data length and the data. A longer block would
// have its length cut, so callers must keep to 65535 bytes.
CommandStream addressed_block(std::uint8_t code, std::uint32_t address, std::span<const std::uint8_t> data) {
  CommandStream request = with_long(code, address);
  request.add(sap::word_param(static_cast<std::uint16_t>(data.size()))).add(data);
  return request;
}

// True needs an accepted write and a successful read back. Without verify the comparison is
// dropped, but the read back is still made and must succeed.
bool write_then_read_back(std::uint8_t code, bool strict, std::uint32_t address,
                          std::span<const std::uint8_t> data, std::span<std::uint8_t> reply, bool verify) {
  if (data.size() > 0xFFFF) return false;
  const bool sent = send_query(addressed_block(code, address, data));
  // Status 0 means accepted; the strict form wants the second reply byte to be 0 as well.
  if (!sent || sap::reply_byte(0) != 0 || (strict && sap::reply_byte(1) != 0)) return false;
  const std::size_t came = static_cast<std::size_t>(std::max(sap::reply_length(), 0));
  // Copied before the read back, which is a further exchange with the programmer and may replace
  // the reply. Bytes of the caller's span beyond what came are left as they were.
  for (std::size_t i = 0; i < std::min(came, reply.size()); ++i) reply[i] = sap::reply_byte(i);
  std::vector<std::uint8_t> back(data.size());
  if (!sap::read_device_data(address, static_cast<std::uint16_t>(data.size()), back)) return false;
  return !verify || std::equal(data.begin(), data.end(), back.begin());
}

}  // namespace

bool sap_write_block_strict(std::uint32_t address, std::span<const std::uint8_t> data,
                            std::span<std::uint8_t> reply, bool verify) {
  return write_then_read_back(kStrictWrite, true, address, data, reply, verify);
}

bool sap_write_block(std::uint32_t address, std::span<const std::uint8_t> data, std::span<std::uint8_t> reply,
                     bool verify) {
  return write_then_read_back(kWrite, false, address, data, reply, verify);
}

// Here a status of 0 means refused, the reverse of the block writes above. A refusal stops the
// run, but earlier pieces have already been sent. Empty data sends nothing and counts as success.
bool sap_program_pieces(std::uint32_t address, std::span<const std::uint8_t> data) {
  for (std::size_t offset = 0; offset < data.size(); offset += kSapPieceBytes) {
    const std::span<const std::uint8_t> piece =
        data.subspan(offset, std::min(kSapPieceBytes, data.size() - offset));
    send_control(addressed_block(kProgramPiece, address + static_cast<std::uint32_t>(offset), piece));
    if (sap::reply_first_byte() == 0) return false;
  }
  return true;
}

}  // namespace kv::prog
