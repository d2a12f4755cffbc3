// The FPGA programmer: every step a run of small scrambled programs, one
// instruction, address, status bit or data word each.
#include "image_records.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_logic.h"
#include "logic_shift_program.h"

namespace kv::probe {

// Image page i goes to the flash address at index i, so the order here is the order of programming
// and must not be sorted. The last entry is 0: flash address 0 belongs to the page that
// ProgramLogic leaves for FinalizeLogic.
const std::array<std::uint32_t, TMAX10_programmer::kPageCount> TMAX10_programmer::kPageFlashAddresses{
    1024,  2048,  4096,  6144,  8192,  10240, 12288, 14336, 512,   3072,  5120,  7168,  9216,  11264, 13312,
    15360, 256,   768,   1280,  1536,  1792,  2304,  2560,  2816,  3328,  3584,  4352,  4608,  4864,  5376,
    5632,  6400,  6656,  6912,  7424,  7680,  8448,  8704,  8960,  9472,  9728,  9984,  10496, 10752, 11008,
    11520, 11776, 12544, 12800, 13056, 13568, 13824, 14592, 14848, 15104, 15616, 15872, 128,   640,   1152,
    2176,  2688,  3200,  3840,  4224,  4736,  5248,  5888,  6272,  6784,  7296,  7936,  8320,  8832,  9344,
    10368, 10880, 11392, 12032, 12416, 12928, 13440, 14080, 14464, 15488, 16128, 64,    384,   576,   896,
    1088,  1408,  1600,  1664,  1920,  2112,  2432,  2624,  2944,  3136,  3456,  3648,  3712,  3968,  4160,
    4480,  4672,  4992,  5184,  5504,  5696,  5760,  6016,  6208,  6528,  6720,  7040,  7232,  7552,  7808,
    8064,  8256,  8576,  8768,  9088,  9280,  9600,  9792,  9856,  10112, 10304, 10624, 10816, 11136, 11328,
    11648, 11904, 12160, 12352, 12672, 12864, 13184, 13376, 13696, 13888, 13952, 14208, 14400, 14720, 14912,
    14976, 15232, 15424, 15744, 16000, 16256, 0};

namespace {

using probe_detail::data_item;
using probe_detail::kBackToIdle;
using probe_detail::kMax10ToShiftDr;
using probe_detail::ShiftProgram;

constexpr std::uint8_t kScrambledOffset = 47;
constexpr std::uint16_t kIdCode = 0x006;
constexpr std::uint16_t kEnable = 0x2CC;
constexpr std::uint16_t kAddressShift = 0x203;
constexpr std::uint16_t kRead = 0x205;
constexpr std::uint16_t kErase = 0x3F2;
constexpr std::uint16_t kStatus = 0x307;
constexpr std::uint16_t kProgram = 0x2F4;
constexpr std::uint16_t kProgramLast = 0x3F4;
constexpr std::uint16_t kDisable = 0x201;
constexpr std::uint16_t kBypass = 0x3FF;
constexpr std::uint32_t kDeviceWordAddress = 0x500008;
constexpr std::uint32_t kDeviceWordMask = 0x9F800000;
constexpr std::uint32_t kDeviceWordExpected = 0x1E000000;
constexpr std::uint32_t kDoneWordAddresses[] = {0x480000, 0x680000};
constexpr std::uint32_t kDoneWord = 0x6C48A50F;
constexpr std::uint32_t kEnableWaitMs = 350;
constexpr std::uint32_t kEraseWaitMs = 500;
constexpr std::uint32_t kLastPage = TMAX10_programmer::kPageCount - 1;
constexpr std::uint32_t kWordsPerPage = TMAX10_programmer::kPageSize / 4;

// Bytes 12 34 56 78 give 0x12345678, of which shift_data_word then sends the low half, 0x5678,
// first.
std::uint32_t big_endian_word(const std::uint8_t* b) {
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

}  // namespace

TMAX10_programmer::TMAX10_programmer() : command_byte_(probe_update_command_base()), pages_(kPageCount) {
  for (std::uint32_t i = 0; i < kPageCount; ++i) {
    pages_[i].image_address = kImageStart + kPageSize * i;
    pages_[i].flash_address = kPageFlashAddresses[i];
  }
  for (const probe_detail::ImageRecord& r : probe_detail::image_records()) {
    // A record that crosses either end of the image range is dropped whole, not trimmed. The end
    // is compared in 64 bits, so a range that reaches 0xFFFFFFFF does not wrap to 0.
    if (r.address < kImageStart || r.end() > std::uint64_t{kImageEnd} + 1 || r.bytes.empty()) continue;
    data_present_ = true;
    for (std::size_t i = 0; i < r.bytes.size(); ++i) {
      const std::uint32_t offset = r.address - kImageStart + static_cast<std::uint32_t>(i);
      // The page is looked up for each byte, so a record may span pages, and a later record
      // overwrites an earlier one. One byte is enough to mark the whole page for programming.
      Page& page = pages_[offset / kPageSize];
      page.data[offset % kPageSize] = r.bytes[i];
      page.present = true;
    }
  }
}

// The sum wraps to one byte; a base of 0x10 gives 0x10 + 47 = 0x3F.
std::uint8_t TMAX10_programmer::sub_command() const {
  return static_cast<std::uint8_t>(command_byte_ + kScrambledOffset);
}

void TMAX10_programmer::shift_instruction(std::uint16_t instruction) {
  ShiftProgram().instruction(instruction).run(sub_command(), true);
}

// Folds the reply to a one-clock scan into its low bits: 0x8000 gives 1 + 0 = 1, and 0x0001 gives
// 0 + 1 = 1.
std::uint16_t TMAX10_programmer::shift_status_bit(std::uint8_t bit) {
  const std::vector<std::uint16_t> w = ShiftProgram()
                                           .add(kMax10ToShiftDr)
                                           .add(data_item(1, bit & 1, true))
                                           .add(kBackToIdle)
                                           .run(sub_command(), true);
  return static_cast<std::uint16_t>((w[1] >> 15) + (w[1] & 0xFF));
}

// Sends 23 address bits in one scan, low part first: 0x500008 goes out as 0x0008 in 16 clocks,
// then 0x50 in 7. Only the second part raises TMS, so the scan is not cut in two.
void TMAX10_programmer::shift_address(std::uint32_t address) {
  ShiftProgram()
      .add(kMax10ToShiftDr)
      .add(data_item(16, static_cast<std::uint16_t>(address), false))
      .add(data_item(7, (address >> 16) & 0xFF, true))
      .add(kBackToIdle)
      .run(sub_command(), true);
}

// One scan writes and reads at once: callers that read pass 0 and use the result, callers that
// program ignore it. Replies 0 and 3 belong to the moves around the data.
std::uint32_t TMAX10_programmer::shift_data_word(std::uint32_t value) {
  const std::vector<std::uint16_t> w = ShiftProgram()
                                           .add(kMax10ToShiftDr)
                                           .add(data_item(16, static_cast<std::uint16_t>(value), false))
                                           .add(data_item(16, static_cast<std::uint16_t>(value >> 16), true))
                                           .add(kBackToIdle)
                                           .run(sub_command(), true);
  return w[1] + std::uint32_t{w[2]} * 65536;
}

// The instruction has to go first, since it selects what the one-bit data scan reads.
bool TMAX10_programmer::status_good() {
  shift_instruction(kStatus);
  return (shift_status_bit(0) & 1) == 1;
}

// The reset item holds TMS high for eight clocks and low for the ninth, which ends in idle
// whatever the state before. The word scanned after kIdCode is dropped; the verdict comes from the
// device word read at the end.
bool TMAX10_programmer::InitializeLogic() {
  ShiftProgram().add(probe_detail::kTestLogicReset).instruction(kIdCode).run(sub_command(), true);
  shift_data_word(0);
  shift_instruction(kEnable);
  delay_milliseconds(kEnableWaitMs);
  shift_instruction(kAddressShift);
  shift_address(kDeviceWordAddress);
  shift_instruction(kRead);
  // Bits 30, 29 and 22 to 0 are ignored: 0x7E123456 masks to 0x1E000000 and matches, while
  // 0x1F000000 does not.
  return (shift_data_word(0) & kDeviceWordMask) == kDeviceWordExpected;
}

// Without image data nothing is sent, so an empty image cannot erase a device. The status is asked
// for only after the wait.
bool TMAX10_programmer::EraseLogic() {
  if (!data_present_) return false;
  shift_instruction(kAddressShift);
  shift_address(0);
  shift_instruction(kErase);
  delay_milliseconds(kEraseWaitMs);
  return status_good();
}

// The address is sent once per page and the words follow without another, so they must go out in
// order and with no other instruction between them.
void TMAX10_programmer::program_page(const Page& page, std::uint16_t program_instruction) {
  shift_instruction(kAddressShift);
  shift_address(page.flash_address);
  shift_instruction(program_instruction);
  for (std::uint32_t k = 0; k < kWordsPerPage; ++k) shift_data_word(big_endian_word(&page.data[4 * k]));
}

// No status is read here: true means that the pages were sent, and VerifyLogic finds out what the
// flash holds.
bool TMAX10_programmer::ProgramLogic() {
  if (!data_present_) return false;
  for (std::uint32_t i = 0; i < kLastPage; ++i)
    if (pages_[i].present) program_page(pages_[i], kProgram);
  return true;
}

// Shifts zeros in to clock the words out and stops at the first difference. The last page is not
// compared, as it is written later.
bool TMAX10_programmer::VerifyLogic() {
  if (!data_present_) return false;
  for (std::uint32_t i = 0; i < kLastPage; ++i) {
    const Page& page = pages_[i];
    if (!page.present) continue;
    shift_instruction(kAddressShift);
    shift_address(page.flash_address);
    shift_instruction(kRead);
    for (std::uint32_t k = 0; k < kWordsPerPage; ++k)
      if (shift_data_word(0) != big_endian_word(&page.data[4 * k])) return false;
  }
  return true;
}

// Belongs after VerifyLogic. The last page and then the two done words are written, each only if
// the step before it reported good status, so a failed page never gets its done words.
bool TMAX10_programmer::FinalizeLogic() {
  if (pages_[kLastPage].present) {
    program_page(pages_[kLastPage], kProgramLast);
    if (!status_good()) return false;
  }
  for (const std::uint32_t address : kDoneWordAddresses) {
    shift_instruction(kAddressShift);
    shift_address(address);
    shift_instruction(kProgramLast);
    shift_data_word(kDoneWord);
    if (!status_good()) return false;
  }
  shift_instruction(kDisable);
  delay_milliseconds(kEraseWaitMs);
  shift_instruction(kBypass);
  return true;
}

}  // namespace kv::probe
