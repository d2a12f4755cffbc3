// The IEEE-695 module's reading state and the record routines that every
// part of the file shares. The file is held whole; `position` is the first
// byte of the record at hand. A routine that answers true has read its item
// and left `position` on the byte after it; one that answers false has set
// the load error code and a detail that says where and why.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::load::ieee695 {

inline constexpr std::uint8_t kAssignment = 0xE2;
inline constexpr std::uint8_t kSectionBegin = 0xE5;
inline constexpr std::uint8_t kPublicName = 0xE8;
inline constexpr std::uint8_t kExternalName = 0xE9;
inline constexpr std::uint8_t kLoadData = 0xED;
inline constexpr std::uint8_t kName = 0xF0;
inline constexpr std::uint8_t kAttribute = 0xF1;
inline constexpr std::uint8_t kType = 0xF2;
inline constexpr std::uint8_t kWeakExternal = 0xF4;
inline constexpr std::uint8_t kRepeatData = 0xF7;
inline constexpr std::uint8_t kBlockBegin = 0xF8;
inline constexpr std::uint8_t kBlockEnd = 0xF9;
inline constexpr std::uint8_t kExpressionOpen = 0xBE;
inline constexpr std::uint8_t kExpressionClose = 0xBF;

constexpr std::uint8_t letter(char c) { return static_cast<std::uint8_t>(0xC1 + (c - 'A')); }

// Part pointers set by the header's ASW records.
enum Part : std::uint8_t { kExtensionPart = 0, kExternalPart = 3, kDebugPart = 4, kDataPart = 5 };
inline constexpr std::size_t kPartCount = 8;

struct ReaderState {
  std::string file;
  std::size_t position = 0;
  bool open = false;
  std::uint32_t number = 0;  // the last number read
  std::string name;          // the last name string read
  std::array<std::uint32_t, kPartCount> parts{};
  std::uint32_t assigned_value = 0;
  std::uint16_t index = 0;
  // The target address of the next data block; carried from load to load.
  // Wider than an address, so that a block that ends at FFFFFFFF leaves no
  // room for another rather than wrapping to 0.
  std::uint64_t load_address = 0;
  bool more_segments = false;
  std::uint32_t repeats_left = 0;
  std::uint32_t repeats_in_load = 0;
  bool seek_pending = false;
  bool part_loop = false;
  std::string error_detail;
};

ReaderState& reader();

bool at_end();
// The byte at hand; 0xFF (no record, no number) at the end of the file.
std::uint8_t current_byte();
// The byte after the one at hand, 0xFF past the end.
std::uint8_t next_byte();
void step();
void seek(std::uint32_t offset);
bool is_number_byte(std::uint8_t byte);

// Sets the load error code with a detail for the error text.
void fail(std::uint8_t code, std::string detail);
// A record failed: its code over whatever a number or string read set, and
// the record and its offset before the reason.
void fail_record(std::uint8_t code, std::string_view record, std::size_t offset);
std::string at_offset(std::size_t offset);

bool read_number();
bool read_string();
// Reads and drops numbers up to the first other byte (or the end).
bool skip_numbers();

bool read_module_begin();
bool read_address_descriptor();
// Any assignment record; ASG clears the part-loop flag.
bool read_assignment();
// An ASN record, the assignment byte and the letter N required.
bool read_checked_asn();
// ASI or ASN after its two bytes: symbol index and value.
bool read_assigned_value();
bool read_name_record();
// An AT record of the address-descriptor extension part; the index becomes
// its attribute number.
bool read_extension_attribute();

}  // namespace kv::load::ieee695
