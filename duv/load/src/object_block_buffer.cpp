// The block buffer: contiguous bytes into blocks of at most 4096, each
// written with one back-end block write and read back, or verified.
#include <algorithm>
#include <string>
#include <vector>

#include "download_state.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/shift_queue.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/load/object_download.h"
#include "kv/unit_state.h"

namespace kv::load {

namespace detail {

DownloadState& download_state() {
  static UnitState<DownloadState> s;
  return *s;
}

}  // namespace detail

namespace {

using detail::download_state;
using detail::DownloadState;

constexpr std::uint32_t kAccessSize = 4;

std::string hex_text(std::uint32_t value) { return std::string(hex_long(value).view()); }
std::string hex_text(std::uint8_t value) { return std::string(hex_byte(value).view()); }

// Reads the block back; the position of the first byte that differs, the
// block's length when all agree, nothing when it cannot be read.
std::optional<std::uint32_t> first_difference(const DownloadState& s, std::vector<std::uint8_t>& read_back) {
  read_back.assign(s.count, 0);
  if (!arm::arm_get_data_block(s.block_start, s.count, kAccessSize, read_back.data(), nullptr)) return {};
  const auto mismatch = std::mismatch(read_back.begin(), read_back.end(), s.data.begin());
  return static_cast<std::uint32_t>(mismatch.first - read_back.begin());
}

void report_difference(std::string_view kind, std::string_view read_as, const DownloadState& s,
                       std::uint32_t at, const std::vector<std::uint8_t>& read_back) {
  write_status_line(" " + std::string(kind) + " error at address " + hex_text(s.block_start + at) + ".");
  write_status_line(" Data was " + std::string(read_as) + " " + hex_text(read_back[at]) + " and should be " +
                    hex_text(s.data[at]) + ".");
}

// Verify mode: FALSE at the first byte that differs, or when the block cannot be read.
bool verify_block(const DownloadState& s) {
  std::vector<std::uint8_t> read_back;
  const std::optional<std::uint32_t> at = first_difference(s, read_back);
  if (!at) {
    write_status_line(" Verify error at address " + hex_text(s.block_start) +
                      ": the target could not be read.");
    return false;
  }
  if (*at == s.count) return true;
  report_difference("Verify", "read as", s, *at, read_back);
  return false;
}

// A block the target refused, or read back other than written, fails.
bool write_block(const DownloadState& s) {
  arm::set_memory_error_flag(false);
  arm::arm_put_data_byte_block(s.block_start, s.count, s.data.data());
  const std::string block = "the block of " + std::to_string(s.count) + " bytes";
  if (arm::memory_error_flag()) {
    write_status_line(" Write error at address " + hex_text(s.block_start) + ": the target refused " + block +
                      ".");
    return false;
  }
  std::vector<std::uint8_t> read_back;
  const std::optional<std::uint32_t> at = first_difference(s, read_back);
  if (!at) {
    write_status_line(" Write error at address " + hex_text(s.block_start) + ": " + block +
                      " could not be read back.");
    return false;
  }
  if (*at == s.count) return true;
  report_difference("Write", "read back as", s, *at, read_back);
  return false;
}

}  // namespace

void init_object_buffer() {
  DownloadState& s = download_state();
  s.expected_address.reset();
  s.count = 0;
}

void set_object_current_address(std::uint32_t address) { download_state().current_address = address; }
void set_object_verify_mode(bool verify) { download_state().verify_mode = verify; }
bool object_verify_mode() { return download_state().verify_mode; }
bool object_load_error() { return download_state().load_error; }

void flush_object_block() {
  DownloadState& s = download_state();
  if (s.count == 0) return;
  const bool ok = s.verify_mode ? verify_block(s) : write_block(s);
  if (!ok) s.load_error = true;
  s.count = 0;
  s.expected_address.reset();
}

void put_object_byte(std::uint8_t byte) {
  DownloadState& s = download_state();
  if (s.load_error) return;
  if (s.expected_address != s.current_address) {
    flush_object_block();
    s.block_start = s.current_address;
    if (s.load_error) return;
  }
  s.data[s.count++] = byte;
  if (s.count == kObjectBlockBytes) {
    flush_object_block();
    s.block_start = s.current_address + 1;
  }
  ++s.current_address;
  // A block never wraps past address FFFFFFFF.
  if (s.current_address != 0) s.expected_address = s.current_address;
}

}  // namespace kv::load
