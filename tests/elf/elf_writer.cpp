/*
 * Turns an ElfPlan into the bytes of an ELF file and notes in the layout where the patchable parts
 * ended up. The body starts with a zeroed gap for the file and program headers; segment data,
 * section data, the name table and the section headers are appended behind it, which fixes their
 * offsets. Only then are the leading headers built in a second buffer and copied over the gap.
 * Emitter handles the byte order for both buffers, and patch applies the same rule to bytes
 * already written.
 */
#include "elf_writer.h"

#include <algorithm>

namespace kv::elf::testing {
namespace {

class Emitter {
 public:
  Emitter(Bytes& out, bool big_endian) : out_(out), big_endian_(big_endian) {}

  // Emits the low `width` bytes of the value, at most 8, and drops the rest. 0x1234 in two bytes
  // gives 12 34 with shifts 8 and 0 in big-endian order, 34 12 in little-endian order.
  void put(std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t shift = 8 * (big_endian_ ? width - 1 - i : i);
      out_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  }
  void put(const Bytes& bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  void align(std::size_t to) {
    while (out_.size() % to != 0) out_.push_back(0);
  }
  std::size_t size() const { return out_.size(); }

 private:
  Bytes& out_;
  bool big_endian_;
};

}  // namespace

// Overwrites in place and never grows the file; at() throws once a byte lies past the end, after
// the bytes before it have been changed.
void WrittenElf::patch(std::size_t offset, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t shift = 8 * (layout.big_endian ? width - 1 - i : i);
    bytes.at(offset + i) = static_cast<std::uint8_t>(value >> shift);
  }
}

WrittenElf write_elf(const ElfPlan& plan) {
  WrittenElf elf;
  ElfLayout& l = elf.layout;
  l.wide = plan.wide;
  l.big_endian = plan.big_endian;
  const std::size_t word = l.word();
  const std::size_t header_size = plan.wide ? 64 : 52;
  l.phoff = header_size;

  // Section names: the null section's empty name first.
  Bytes names = {0};
  std::vector<std::uint32_t> name_offsets;
  for (const SectionPlan& s : plan.sections) {
    name_offsets.push_back(static_cast<std::uint32_t>(names.size()));
    names.insert(names.end(), s.name.begin(), s.name.end());
    names.push_back(0);
  }
  const std::uint32_t shstrtab_name = static_cast<std::uint32_t>(names.size());
  const std::string shstrtab = ".shstrtab";
  names.insert(names.end(), shstrtab.begin(), shstrtab.end());
  names.push_back(0);

  // Header and program headers are written once the offsets are known: lay
  // out the data first.
  Bytes body(header_size + plan.segments.size() * (plan.wide ? 56 : 32), 0);
  Emitter data(body, plan.big_endian);
  // A segment without data still gets an offset, which keeps segment_offsets parallel to the plan.
  for (const SegmentPlan& s : plan.segments) {
    data.align(4);
    l.segment_offsets.push_back(data.size());
    data.put(s.data);
  }
  std::vector<std::size_t> section_offsets;
  for (const SectionPlan& s : plan.sections) {
    data.align(4);
    section_offsets.push_back(data.size());
    if (s.type != 8) data.put(s.data);  // SHT_NOBITS takes no file space
  }
  const std::size_t names_offset = data.size();
  data.put(names);
  data.align(8);
  l.shoff = data.size();
  // Two more than planned, for the null section in front and the name table at the end. Planned
  // section i therefore has header index i + 1.
  l.shnum = plan.sections.size() + 2;
  l.shstrndx = l.shnum - 1;

  // Both classes share this field order and differ only in the word width, which gives 40 or 64
  // bytes per header, the stride that ElfLayout uses.
  const auto section_header = [&](std::uint32_t name, std::uint32_t type, std::uint64_t flags,
                                  std::uint64_t addr, std::uint64_t offset, std::uint64_t size) {
    data.put(name, 4);
    data.put(type, 4);
    data.put(flags, word);
    data.put(addr, word);
    data.put(offset, word);
    data.put(size, word);
    data.put(0, 4);     // sh_link
    data.put(0, 4);     // sh_info
    data.put(1, word);  // sh_addralign
    data.put(0, word);  // sh_entsize
  };
  section_header(0, 0, 0, 0, 0, 0);
  for (std::size_t i = 0; i < plan.sections.size(); ++i) {
    const SectionPlan& s = plan.sections[i];
    section_header(name_offsets[i], s.type, s.flags, s.addr, section_offsets[i],
                   s.size != 0 ? s.size : s.data.size());
  }
  section_header(shstrtab_name, 3, 0, 0, names_offset, names.size());

  Bytes head;
  Emitter h(head, plan.big_endian);
  h.put({0x7F, 'E', 'L', 'F', static_cast<std::uint8_t>(plan.wide ? 2 : 1),
         static_cast<std::uint8_t>(plan.big_endian ? 2 : 1), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  h.put(plan.type, 2);
  h.put(plan.wide ? 183 : 40, 2);  // EM_AARCH64, EM_ARM
  h.put(1, 4);
  h.put(plan.entry, word);
  h.put(l.phoff, word);
  h.put(l.shoff, word);
  h.put(0, 4);  // e_flags
  h.put(header_size, 2);
  h.put(plan.wide ? 56 : 32, 2);
  h.put(plan.segments.size(), 2);
  h.put(plan.wide ? 64 : 40, 2);
  h.put(l.shnum, 2);
  h.put(l.shstrndx, 2);
  for (std::size_t i = 0; i < plan.segments.size(); ++i) {
    const SegmentPlan& s = plan.segments[i];
    const std::uint64_t filesz = s.data.size();
    const std::uint64_t memsz = s.memsz != 0 ? s.memsz : filesz;
    h.put(s.type, 4);
    // The flags follow the type in the 64-bit layout but come after the memory size in the 32-bit
    // one.
    if (plan.wide) h.put(s.flags, 4);
    h.put(l.segment_offsets[i], word);
    h.put(s.vaddr, word);
    h.put(s.paddr, word);
    h.put(filesz, word);
    h.put(memsz, word);
    if (!plan.wide) h.put(s.flags, 4);
    h.put(4, word);  // p_align
  }
  // The headers must fill the gap exactly: 52 + 32 per segment, or 64 + 56 per segment. A longer
  // head would overwrite the first data.
  std::copy(head.begin(), head.end(), body.begin());
  elf.bytes = std::move(body);
  return elf;
}

}  // namespace kv::elf::testing
