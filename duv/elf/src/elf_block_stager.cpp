// Segment bytes in file order, each segment from its load address on.
#include "elf_block_stager.h"

#include <algorithm>
#include <array>

#include "kv/dbinfo/per_core.h"

namespace kv::elf::detail {
namespace {

// Hands the segments' file bytes to the load front end block by block through the load state in
// dbinfo. start_block_stager adds up the file sizes of the sorted segments and enters the first;
// stage_next_block then takes bytes from the image and moves the address and both counters on. The
// image position carries over from one block to the next, so nothing else may move it in between.
const elf32_program_header_type& segment_header(const ElfReader& reader, std::uint32_t segment) {
  return reader.program_headers[reader.sorted_segments[segment].program_header];
}

std::uint32_t address_space_of_current_segment(const ElfReader& reader) {
  const std::uint32_t segment = reader.stager.current_segment;
  return segment < reader.sorted_segments.size() ? segment_header(reader, segment).p_flags : 0;
}

void enter_segment(ElfReader& reader, std::uint32_t segment) {
  ElfBlockStager& stager = reader.stager;
  stager.current_segment = segment;
  stager.next_block_address = reader.sorted_segments[segment].load_address;
  stager.segment_bytes_left = segment_header(reader, segment).p_filesz;
  reader.image.rewind();
  reader.image.seek(segment_header(reader, segment).p_offset);
}

}  // namespace

void start_block_stager(ElfReader& reader) {
  ElfBlockStager& stager = reader.stager;
  stager.remaining_object_bytes = 0;
  for (std::uint32_t i = 0; i < reader.sorted_segments.size(); ++i)
    stager.remaining_object_bytes += segment_header(reader, i).p_filesz;
  // Segment 0 is entered without a test, so the sorted list must hold at least one segment.
  enter_segment(reader, 0);
  dbinfo::set_object_block_address(stager.next_block_address);
  dbinfo::set_object_address_space(address_space_of_current_segment(reader));
}

void stage_next_block(ElfReader& reader) {
  ElfBlockStager& stager = reader.stager;
  const std::uint32_t address = stager.next_block_address;
  dbinfo::set_load_error_code(0);
  dbinfo::set_object_block_length(0);
  dbinfo::set_object_block_address(address);
  // Staged before the bytes are taken, while current_segment still names the segment this block
  // belongs to.
  dbinfo::set_object_address_space(address_space_of_current_segment(reader));
  if (stager.remaining_object_bytes == 0) return;

  // A segment of 600 bytes comes out as blocks of 256, 256 and 88.
  const std::uint32_t length =
      std::min<std::uint32_t>(stager.segment_bytes_left, dbinfo::kMaxObjectBlockBytes);
  const std::span<const std::uint8_t> bytes = reader.image.take(length);
  // Zero-filled, so a short block carries zeros behind its data.
  std::array<std::uint8_t, dbinfo::kMaxObjectBlockBytes> block{};
  std::copy(bytes.begin(), bytes.end(), block.begin());
  dbinfo::set_object_block_data(block);
  dbinfo::set_object_block_length(static_cast<std::uint16_t>(length));
  stager.remaining_object_bytes -= length;
  stager.segment_bytes_left -= length;
  stager.next_block_address = address + length;
  const std::uint32_t next_segment = stager.current_segment + 1;
  if (stager.segment_bytes_left == 0 && next_segment < reader.sorted_segments.size())
    enter_segment(reader, next_segment);
}

}  // namespace kv::elf::detail
