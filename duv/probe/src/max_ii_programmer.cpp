// The CPLD programmer: each step one or more shift programs of address,
// instruction and data scans.
#include <algorithm>

#include "image_records.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_logic.h"
#include "logic_shift_program.h"

namespace kv::probe {
namespace {

using probe_detail::data_item;
using probe_detail::kBackToIdle;
using probe_detail::kMaxIIToShiftDr;
using probe_detail::ShiftProgram;

constexpr std::uint8_t kProgramOffset = 31;
constexpr std::uint8_t kVariantOffset = 16;
constexpr std::uint16_t kAddressShift = 0x203;
constexpr std::uint16_t kEnable = 0x2CC;
constexpr std::uint16_t kErase = 0x2F2;
constexpr std::uint16_t kProgram = 0x2F4;
constexpr std::uint16_t kRead = 0x205;
constexpr std::uint16_t kDisable = 0x201;
constexpr std::uint16_t kBypass = 0x3FF;
constexpr std::uint16_t kCfmSector = 0x0000;
constexpr std::uint16_t kUfmSector = 0x0001;
constexpr std::uint16_t kUfmSecondSector = 0x0021;
constexpr std::uint32_t kEraseWaitMs = 500;
constexpr std::uint32_t kGroupsPerCfmProgram = 24;
constexpr std::uint32_t kGroupsPerUfmProgram = 8;
// Two bytes make a word, so a program covers 48 bytes here and 16 in the next line. The divisions
// drop a remainder: sizes that are not multiples of these would leave a tail neither written nor
// verified.
constexpr std::uint32_t kCfmPrograms = TMAXII_programmer::kCfmSize / 2 / kGroupsPerCfmProgram;
constexpr std::uint32_t kUfmPrograms = TMAXII_programmer::kUfmSize / 2 / kGroupsPerUfmProgram;
constexpr std::uint16_t kDoneWords[] = {0x6BFF, 0xFFFF, 0xBFFC, 0xF9E7};

// Nine items: the address scan, then the instruction.
ShiftProgram& address_then_instruction(ShiftProgram& program, std::uint16_t address,
                                       std::uint16_t instruction) {
  // The instruction stays loaded after the return to idle, so the data groups can follow in this
  // program or in later ones.
  return program.instruction(kAddressShift)
      .add(kMaxIIToShiftDr)
      .add(data_item(14, address, true))
      .add(kBackToIdle)
      .instruction(instruction);
}

// Each group is three items, so a program of 24 groups has 72 and takes 2 + 5 * 72 = 362 bytes of
// the parameter buffer.
ShiftProgram& data_group(ShiftProgram& program, std::uint16_t word) {
  return program.add(kMaxIIToShiftDr).add(data_item(16, word, true)).add(kBackToIdle);
}

}  // namespace

// Bytes that no record covers stay 0, and are programmed and verified as 0.
TMAXII_programmer::TMAXII_programmer() : image_(kImageSize, 0), command_byte_(probe_update_command_base()) {
  for (const probe_detail::ImageRecord& r : probe_detail::image_records()) {
    if (r.address < kImageStart || r.end() > std::uint64_t{kImageEnd} + 1 || r.bytes.empty()) continue;
    std::copy(r.bytes.begin(), r.bytes.end(), image_.begin() + (r.address - kImageStart));
    data_present_ = true;
  }
}

// The image is already loaded by the delegated constructor; the variant only moves the sub-command
// and makes each program run scrambled.
TMAXII_programmer::TMAXII_programmer(bool variant) : TMAXII_programmer() {
  variant_ = variant;
  if (variant) command_byte_ = static_cast<std::uint8_t>(command_byte_ + kVariantOffset);
}

// A base of 0x10 gives 0x2F, or 0x3F for the variant, whose 16 is already in command_byte_.
std::uint8_t TMAXII_programmer::sub_command() const {
  return static_cast<std::uint8_t>(command_byte_ + kProgramOffset);
}

// Nothing is checked in the replies, so true says only that the program was run.
bool TMAXII_programmer::InitializeLogic() {
  ShiftProgram program;
  program.add(probe_detail::kTestLogicReset).instruction(kEnable).run(sub_command(), variant_);
  return true;
}

// One program per sector, because the erase wait has to pass before the next address scan.
bool TMAXII_programmer::EraseLogic() {
  if (!data_present_) return false;
  for (const std::uint16_t sector : {kUfmSecondSector, kUfmSector, kCfmSector}) {
    ShiftProgram program;
    address_then_instruction(program, sector, kErase).run(sub_command(), variant_);
    delay_milliseconds(kEraseWaitMs);
  }
  return true;
}

// Each part sends its address and instruction once; the data programs after it carry no address,
// so they must follow in image order. The UFM bytes lie in the image right behind the CFM bytes.
bool TMAXII_programmer::ProgramLogic() {
  if (!data_present_) return false;
  struct Part {
    std::uint16_t sector;
    std::uint32_t first_byte;
    std::uint32_t programs;
    std::uint32_t groups;
  };
  for (const Part& part : {Part{kCfmSector, 0, kCfmPrograms, kGroupsPerCfmProgram},
                           Part{kUfmSector, kCfmSize, kUfmPrograms, kGroupsPerUfmProgram}}) {
    ShiftProgram address;
    address_then_instruction(address, part.sector, kProgram).run(sub_command(), variant_);
    std::uint32_t at = part.first_byte;
    for (std::uint32_t n = 0; n < part.programs; ++n) {
      ShiftProgram program;
      // The offset runs on across programs: the second CFM program starts at byte 48. Bytes 0x12
      // and 0x34 form the word 0x1234.
      for (std::uint32_t g = 0; g < part.groups; ++g, at += 2)
        data_group(program, static_cast<std::uint16_t>(image_[at] << 8 | image_[at + 1]));
      program.run(sub_command(), variant_);
    }
  }
  return true;
}

// The middle word of every group is the data word read.
bool TMAXII_programmer::verify_words(std::uint32_t first_byte, std::uint32_t programs, std::uint32_t groups) {
  // The caller must have sent the address and kRead just before, as only data scans follow here.
  std::uint32_t at = first_byte;
  for (std::uint32_t n = 0; n < programs; ++n) {
    ShiftProgram program;
    for (std::uint32_t g = 0; g < groups; ++g) data_group(program, 0xFFFF);
    const std::vector<std::uint16_t> words = program.run(sub_command(), variant_);
    for (std::uint32_t g = 0; g < groups; ++g, at += 2) {
      // Group 2 has replies 6, 7 and 8, and its data is in 3 * 2 + 1 = 7.
      const std::uint16_t w = words[3 * g + 1];
      if ((w >> 8) != image_[at] || (w & 0xFF) != image_[at + 1]) return false;
    }
  }
  return true;
}

// Each part needs its own address scan before its words are read; a mismatch in the CFM ends the
// check before the UFM.
bool TMAXII_programmer::VerifyLogic() {
  if (!data_present_) return false;
  ShiftProgram cfm;
  address_then_instruction(cfm, kCfmSector, kRead).run(sub_command(), variant_);
  if (!verify_words(0, kCfmPrograms, kGroupsPerCfmProgram)) return false;
  ShiftProgram ufm;
  address_then_instruction(ufm, kUfmSector, kRead).run(sub_command(), variant_);
  return verify_words(kCfmSize, kUfmPrograms, kGroupsPerUfmProgram);
}

// The done words share one program with their address scan: 9 + 4 * 3 = 21 items. Leaving comes
// last, since kDisable ends the access that they need.
bool TMAXII_programmer::FinalizeLogic() {
  ShiftProgram done;
  address_then_instruction(done, kCfmSector, kProgram);
  for (const std::uint16_t w : kDoneWords) data_group(done, w);
  done.run(sub_command(), variant_);
  ShiftProgram leave;
  leave.instruction(kDisable).instruction(kBypass).run(sub_command(), variant_);
  return true;
}

}  // namespace kv::probe
