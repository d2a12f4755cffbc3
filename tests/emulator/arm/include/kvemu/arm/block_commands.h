// The probe firmware's block transfers: escape 7, sub-command 0x19 (block
// write: count 16 bits, address 32 bits, then the data bytes) and 0x17
// (block read: address 32 bits, reply length 16 bits), multi-byte fields
// big-endian. The firmware reaches the AP that SELECT names (bank 0) through
// the debug port: TAR once, then DRW with the CSW the host left (size and
// auto-increment), so a bus fault sets STICKYERR just as the host's own
// transfers would and later accesses are dropped while it stays set. SELECT
// is put back after. WAIT answers are waited out; a transfer that waits too
// long is given up and reported as a fault (STICKYERR).
//
// Write: data bytes b0..b3 form one word b0 | b1 << 8 | b2 << 16 | b3 << 24;
// the reply is one 16-bit word: 0x0000 done, 0x0100 a bus fault stopped it,
// 0xFF00 a malformed command (nothing written).
// Read: reply length / 4 elements, each a DRW read at the AP's CSW size sent
// as w1, w2 (16 bits each, big-endian) with w = (w1 << 16) | w2 = the DRW
// value byte-swapped, so the bytes of every lane leave in address order.
//
// The bytes travel plain on every link: unlike shift packets, block commands
// are not bit-reversed for network and serial probes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kvemu/arm/debug_port.h"
#include "kvemu/arm/link_cut.h"

namespace kvemu::arm {

inline constexpr std::uint8_t kBlockReadCommand = 0x17;
inline constexpr std::uint8_t kBlockWriteCommand = 0x19;

class BlockCommands {
 public:
  // With `cut`, the link goes away as it says: a read stops at an element.
  explicit BlockCommands(DebugPort& port, LinkCut* cut = nullptr) : port_(port), cut_(cut) {}

  // `arguments` follow the sub-command. Nothing: too short to answer at all.
  std::optional<std::vector<std::uint8_t>> write(std::span<const std::uint8_t> arguments);
  std::optional<std::vector<std::uint8_t>> read(std::span<const std::uint8_t> arguments);

  struct Transfer {
    bool write = false;
    std::uint32_t address = 0;
    // Data bytes of a write, reply length of a read.
    std::size_t length = 0;
    bool faulted = false;
  };
  const std::vector<Transfer>& transfers() const { return transfers_; }
  // Malformed commands, in words.
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  // One AP access that waits out WAIT answers; FALSE: faulted or dropped.
  bool access(bool read, std::uint8_t a32, std::uint32_t& value);

  DebugPort& port_;
  LinkCut* cut_;
  std::vector<Transfer> transfers_;
  std::vector<std::string> errors_;
};

}  // namespace kvemu::arm
