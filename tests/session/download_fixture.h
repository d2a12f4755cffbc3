// A session started in-process for downloads: the stand-in debug library
// as the device's debug library, the scripted programming library as its
// programming library, an algorithm file beside the description, and RAM
// at 0x20000000 in the description's RAM ranges (the first is numbered 0).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "interface_fixture.h"
#include "kv/engine/target_state.h"

extern "C" {
std::uint32_t start_download();
std::uint32_t end_download();
std::uint32_t write_bytes(std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint32_t*);
std::uint32_t read_bytes(std::uint32_t, std::uint8_t*, std::uint32_t, std::uint32_t*);
}

namespace kv::sessionlib::testing {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kRamStart = 0x20000000;
inline constexpr const char* kDeviceKeys =
    "DUV=kvm4\nPROG=script\nFLASHALG=kvtest.alg\nNUMRAMRANGES=1\nRAM0BEGIN=20000000\nRAM0END=2000FFFF\n";

struct StateEntry {
  std::uint32_t code;
  std::string text;
  bool operator==(const StateEntry&) const = default;
};
inline void PrintTo(const StateEntry& entry, std::ostream* out) {
  *out << entry.code << " \"" << entry.text << "\"";
}

class DownloadFixture : public InterfaceFixture {
 public:
  std::string description_folder() const { return support_folder() + "supportFiles_ARM/Kelvane/Test/"; }

  void start_session(const std::string& extra_keys = "") {
    describe(kDevice, std::string(kDeviceKeys) + extra_keys);
    dir.write_file("ide/dbgplug/Kelvane/supportFiles_ARM/Kelvane/Test/kvtest.alg", "algorithm\n");
    // A library file still mapped is not overwritten.
    if (!std::filesystem::exists(support_folder() + "eclipse_kvm4.so")) {
      install_library(KV_STANDIN_SPARSE, "eclipse_kvm4.so");
      install_library(KV_STANDIN_PROG_SCRIPT, "eclipse_script.so");
    }
    ASSERT_EQ(start(), 1);
    engine::clear_state_ring();
    sandbox.host.clear_output();
  }

  // The answers of the scripted programming library from its next load on.
  void script(const std::string& lines) { dir.write_file("ide/dbgplug/Kelvane/progscript.txt", lines); }

  // Every call the scripted programming library recorded, oldest first.
  std::vector<std::string> programming_calls() const {
    std::ifstream in(support_folder() + "progscript.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Of those, the command lines.
  std::vector<std::string> programmer_commands() const {
    std::vector<std::string> commands;
    for (const std::string& line : programming_calls())
      if (!line.starts_with("prog_")) commands.push_back(line);
    return commands;
  }
  void forget_calls() { std::remove((support_folder() + "progscript.log").c_str()); }

  std::uint32_t download(const std::vector<std::pair<std::uint32_t, Bytes>>& pieces) {
    start_download();
    for (const auto& [address, bytes] : pieces) {
      std::uint32_t written = 0;
      write_bytes(address, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
    }
    return end_download();
  }

  Bytes target_bytes(std::uint32_t address, std::uint32_t count) {
    Bytes bytes(count);
    std::uint32_t done = 0;
    read_bytes(address, bytes.data(), count, &done);
    return bytes;
  }

  static std::vector<StateEntry> state_ring() {
    std::vector<StateEntry> entries;
    for (std::uint32_t code = engine::pop_target_state(); code != engine::tgt_Nochange;
         code = engine::pop_target_state())
      entries.push_back({code, engine::current_state_text().str()});
    return entries;
  }

  int error_lines(std::string_view text) const { return error_lines_holding(text); }
  // The choose-module line of an algorithm file beside the description.
  std::string choose(const std::string& file = "kvtest.alg") const {
    return "CM " + description_folder() + file;
  }
};

}  // namespace kv::sessionlib::testing
