// The extended firmware of a stand-alone programmer (models 13 to 16): its
// boot regions, rewritten through the scrambled session commands that come
// under the typed probe packet type 26, sub-command first
// (kv/probe/scrambled_channel_format.h holds their wire form).
//
//   auto regions = std::make_shared<kvemu::sap::ProgrammerBootRegions>();
//   model.attach(kvemu::sap::ProgrammerBootRegions::kPacketType, regions);
//
// Region codes: 0 the bootloader and 5 the bootstrap, each from 0x88000 to
// 0xF7FFF with its checksum block at 0xF8000 (the CRC-32 of the image's
// first size bytes, then the size, both little-endian); 1 the application
// from 0x8000000 to 0x81F7FFF, erased whole when its checksum mark (address
// 1) is erased. Anything outside a region's window is refused. An image
// begins with four bytes of its own and its version (16 bits big-endian).
// A restart takes over each region erased or written since the one before
// when it holds a whole image (bootloader and bootstrap: a valid checksum
// block; application: written since its erase) and reports its version; such
// a region that does not reports 0. The blank
// check, which names no region, looks at the region erased last. Sub-command
// 162 answers a region's version as four bytes big-endian: codes 1 and 2 the
// bootloader's, 3 the application's, 5 the bootstrap's. Flash programs only
// clear bits.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "kvemu/sap/programmer_model.h"

namespace kvemu::sap {

class ProgrammerBootRegions final : public PacketTypeHandler {
 public:
  static constexpr std::uint8_t kPacketType = 26;
  enum Region : std::uint8_t { bootloader = 0, application = 1, bootstrap = 2 };

  ProgrammerBootRegions();

  std::optional<std::vector<std::uint8_t>> handle(std::uint8_t packet_type,
                                                  std::span<const std::uint8_t> packet) override;

  // The region holding `image` from its start, as a finished update leaves
  // it (checksum block included), and reporting the image's version.
  void install(Region region, std::span<const std::uint8_t> image);
  std::uint32_t version(Region region) const;
  // The region's window, its first byte at the region's start.
  std::vector<std::uint8_t> window(Region region) const;

  struct Observed {
    int sessions = 0;
    int erases = 0;
    int writes = 0;
    int refused = 0;
    int restarts = 0;
  };
  Observed observed() const;

 private:
  struct Memory {
    std::uint32_t start = 0;
    std::vector<std::uint8_t> bytes;  // the window, then (bootloader, bootstrap) the checksum block
    std::uint32_t version = 0;
    bool written = false;
    bool touched = false;  // erased or written since the last restart
  };
  Memory* memory_of(std::uint8_t code);
  std::optional<std::vector<std::uint8_t>> session_command(std::uint8_t sub,
                                                           std::span<const std::uint8_t> args);
  std::uint8_t erase(std::uint8_t code, std::uint32_t address);
  std::uint8_t blank_check(std::uint32_t length, std::uint32_t address);
  std::uint8_t write(std::uint8_t code, std::uint32_t address, std::span<const std::uint8_t> data);
  std::uint32_t reported_version(std::uint8_t code) const;
  void restart();
  void take_over(Region region);

  mutable std::mutex mutex_;
  std::array<Memory, 3> regions_;
  bool session_open_ = false;
  // The blank check has no region code: it checks the region erased last.
  const Memory* blank_checked_ = &regions_[bootloader];
  Observed observed_;
};

}  // namespace kvemu::sap
