// The file header: identification, byte order, class, then the fields.
#include "elf_header_check.h"

#include <algorithm>
#include <array>

#include "elf_refusal.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_values.h"
#include "kv/elf/elf_module.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "wide_fields.h"

namespace kv::elf::detail {
namespace {

// Finds the load file, reads it into the image and checks its ELF header. The order of steps is
// fixed: the identification sets the byte order, which the reads of the later fields depend on.
// elf_header_valid goes false at the start and true only after the last check, so each early
// return leaves the header invalid. Once the file is known to exist, failures go through
// refuse_elf_file, which also frees the image.
constexpr std::array<std::uint8_t, 4> kElfMagic = {0x7F, 'E', 'L', 'F'};

std::string existing_load_file() {
  std::string name(dbinfo::get_load_file_name().view());
  // The name as given comes first. The name with the elf extension may not exist either, so the
  // caller tests the result again.
  if (!valid_file_exists(name)) name = std::string(force_extension(name, "elf").view());
  return name;
}

void read_header_fields(ElfFileImage& file, elf_header_type& h) {
  // The identification check has already moved the position, and the fields are read from byte 0.
  file.rewind();
  file.read(h.e_ident);
  h.e_type = read_u16(file);
  h.e_machine = read_u16(file);
  h.e_version = read_u32(file);
  // The entry point and both table offsets are eight bytes wide in a 64-bit file and four in a
  // 32-bit one; the wrong width would displace the fields behind them.
  if (h.is_64_bit()) {
    h.e_entry = read_wide_address(file);
    h.e_phoff = read_wide_file_extent(file);
    h.e_shoff = read_wide_file_extent(file);
  } else {
    h.e_entry = read_u32(file);
    h.e_phoff = read_u32(file);
    h.e_shoff = read_u32(file);
  }
  h.e_flags = read_u32(file);
  h.e_ehsize = read_u16(file);
  h.e_phentsize = read_u16(file);
  h.e_phnum = read_u16(file);
  h.e_shentsize = read_u16(file);
  h.e_shnum = read_u16(file);
  h.e_shstrndx = read_u16(file);
}

// The load error code the identification bytes give, 0 when they are sound;
// sets the byte order.
std::uint8_t check_identification(ElfFileImage& file) {
  // A file shorter than the identification is no ELF file, however it begins.
  if (file.size() < static_cast<std::int32_t>(kElfIdentBytes)) return kElfInvalidHeader;
  std::array<std::uint8_t, kElfIdentBytes> ident{};
  file.read(ident);
  if (!std::equal(kElfMagic.begin(), kElfMagic.end(), ident.begin())) return kElfInvalidHeader;
  switch (ident[kElfIdentData]) {
    case kElfDataLsbFirst:
      file.set_byte_order(ByteOrder::little);
      break;
    case kElfDataMsbFirst:
      file.set_byte_order(ByteOrder::big);
      break;
    default:
      return kElfBadDataEncoding;
  }
  const std::uint8_t file_class = ident[kElfIdentClass];
  return file_class == kElfClass32 || file_class == kElfClass64 ? 0 : kElfBadClass;
}

}  // namespace

void read_elf_header(ElfReader& reader) {
  reader.elf_header_valid = false;
  reader.refusal.clear();
  dbinfo::set_load_error_code(0);
  reader.file_name = existing_load_file();
  if (!valid_file_exists(reader.file_name)) {
    dbinfo::set_load_error_code(kElfNoFile);
    return;
  }
  if (!reader.image.load(reader.file_name)) {
    // Set before the refusal, because refuse_elf_file makes the error text at once and for this
    // code prefers reader.refusal to the memory message.
    reader.refusal = "ERROR - Load file " + reader.file_name + " could not be read whole.";
    refuse_elf_file(reader, kElfMemory);
    return;
  }
  reader.image.rewind();
  if (const std::uint8_t code = check_identification(reader.image); code != 0) {
    refuse_elf_file(reader, code);
    return;
  }
  elf_header_type& h = reader.elf_header;
  read_header_fields(reader.image, h);
  if (h.e_type != kEtExec) {
    refuse_elf_file(reader, kElfNotExecutable);
    return;
  }
  if (h.e_phnum == 0) {
    refuse_elf_file(reader, kElfNoProgramHeaders);
    return;
  }
  reader.elf_header_valid = true;
}

}  // namespace kv::elf::detail
