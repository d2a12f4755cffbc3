// The state of one read of an ImageCraft debug file, shared by its two
// passes and the type half.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::load::imagecraft {

// One line: its number in the file and its words (split at runs of blanks).
struct Line {
  std::uint32_t number = 0;
  std::vector<std::string> words;

  std::string_view keyword() const { return word(0); }
  // Operand n from 1; empty when the line has fewer.
  std::string_view word(std::size_t n) const { return n < words.size() ? std::string_view(words[n]) : ""; }
};

struct ScopedStruct {
  std::string name;
  std::uint32_t type_index = 0;
};
using StructScope = std::vector<ScopedStruct>;

struct SourceFile {
  std::string name;
  std::uint32_t low_address = 0;
  bool zero_address_seen = false;
  std::uint32_t high_address = 0;
  StructScope structs;
};

inline constexpr std::uint32_t kFirstTypeIndex = 1001;

struct Reader {
  std::string debug_file_name;
  std::vector<Line> lines;
  std::string directory;
  std::vector<SourceFile> files;
  std::optional<std::size_t> current_file;
  bool in_function = false;
  std::uint32_t function_start = 0;
  std::uint32_t function_end = 0;
  StructScope function_structs;
  std::uint32_t next_type_index = kFirstTypeIndex;

  std::uint32_t take_type_index() { return next_type_index++; }
};

// A line the reader cannot take.
struct LineFault {
  std::uint32_t line_number;
  std::string reason;
};

// The database refused a source-file name.
struct FileRefused {};

// Both passes over the lines; throws LineFault or FileRefused.
void run_passes(Reader& reader);

// The source file the last FILE line selected; a fault before any.
SourceFile& current_file(Reader& reader, const Line& line);

std::uint32_t hex_operand(const Line& line, std::size_t n);
std::int32_t dec_operand(const Line& line, std::size_t n);
std::int32_t dec_number(std::string_view text, const Line& line, std::string_view what);

std::uint32_t resolve_imagecraft_type(std::string_view descriptor, Reader& reader, const Line& line);
void read_imagecraft_aggregate(std::size_t position, StructScope& scope, Reader& reader);

}  // namespace kv::load::imagecraft
