// The logic device's TAP and flash, written from the JTAG state diagram and
// the programmers' instruction tables.
#include "kvemu/probe/logic_device.h"

#include <algorithm>

namespace kvemu {
namespace {

// Shifting goes out lowest bit first, so an instruction scan reads back 1, 0, 1, 0 and so on over
// its ten bits.
constexpr std::uint16_t kIrCapture = 0x155;
constexpr std::uint16_t kBypass = 0x3FF;
constexpr std::uint16_t kEnable = 0x2CC;
constexpr std::uint16_t kDisable = 0x201;
constexpr std::uint16_t kAddressShift = 0x203;
constexpr std::uint16_t kRead = 0x205;
constexpr std::uint16_t kProgram = 0x2F4;
// MAX II.
constexpr std::uint16_t kSectorErase = 0x2F2;
constexpr std::uint32_t kCfmWords = 6912;
constexpr std::uint32_t kUfmSectorWords = 256;
// The three sectors lie end to end in words_: 0 to 6911, 6912 to 7167 and 7168 to 7423.
constexpr std::uint32_t kMaxIIWords = kCfmWords + 2 * kUfmSectorWords;
constexpr std::uint16_t kDoneWords[] = {0x6BFF, 0xFFFF, 0xBFFC, 0xF9E7};
// MAX 10.
constexpr std::uint16_t kIdCode = 0x006;
constexpr std::uint16_t kFlashErase = 0x3F2;
constexpr std::uint16_t kProgramLast = 0x3F4;
constexpr std::uint16_t kStatus = 0x307;
constexpr std::uint32_t kDeviceWordAddress = 0x500008;
constexpr std::uint32_t kDoneWord = 0x6C48A50F;
// Both addresses must hold kDoneWord as their first word when programming mode ends, or the device
// does not count as configured.
constexpr std::uint32_t kDoneAddresses[] = {0x480000, 0x680000};

std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

}  // namespace

LogicDevice::LogicDevice(LogicFamily family) : family_(family), words_(kMaxIIWords, 0xFFFF) {}

// A program is a big-endian item count followed by five bytes per item: clock count, TDI word, TMS
// word. Two items therefore take exactly 12 bytes. The TAP state carries over from one program to
// the next.
std::optional<std::vector<std::uint16_t>> LogicDevice::play(std::span<const std::uint8_t> program) {
  if (program.size() < 2) return std::nullopt;
  const std::size_t items = be16(program, 0);
  if (program.size() != 2 + 5 * items) return std::nullopt;
  ++observed_.programs;
  std::vector<std::uint16_t> replies;
  for (std::size_t k = 0; k < items; ++k) {
    const std::size_t at = 2 + 5 * k;
    const std::uint8_t clocks = program[at];
    // The clock count is checked item by item, so the items before a bad one have already moved
    // the TAP when the program is rejected.
    if (clocks < 1 || clocks > 16) return std::nullopt;
    const std::uint16_t tdi = be16(program, at + 1);
    const std::uint16_t tms = be16(program, at + 3);
    std::uint16_t captured = 0;
    for (unsigned i = 0; i < clocks; ++i) clock((tms >> i) & 1, (tdi >> i) & 1, captured);
    replies.push_back(captured);
  }
  return replies;
}

// The shift uses the state before TMS is applied, so the clock that leaves a shift state still
// moves one bit. TDO is taken before the register shifts, and clocks outside the shift states
// capture 0.
void LogicDevice::clock(bool tms, bool tdi, std::uint16_t& captured) {
  bool tdo = false;
  if (state_ == TapState::shift_dr) {
    const unsigned length = dr_length();
    tdo = dr_ & 1;
    // TDI enters at the top of the selected register, so after a full-length scan the first bit
    // sent is bit 0. With length 1 each bit comes back one clock later.
    dr_ = (dr_ >> 1) | (std::uint64_t{tdi} << (length - 1));
  } else if (state_ == TapState::shift_ir) {
    tdo = ir_shift_ & 1;
    ir_shift_ = static_cast<std::uint16_t>((ir_shift_ >> 1) | (unsigned{tdi} << 9));
  }
  // Captured bits enter from the top, so a short item is left-aligned: after 4 clocks the first
  // bit is at bit 12 and the last at bit 15.
  captured = static_cast<std::uint16_t>((captured >> 1) | (unsigned{tdo} << 15));
  enter(arm::next_tap_state(state_, tms));
}

// Registers load and take effect on entering a state. A reset selects the ID code on MAX 10 and
// bypass on MAX II, but leaves programming mode as it was.
void LogicDevice::enter(TapState next) {
  state_ = next;
  switch (next) {
    case TapState::test_logic_reset:
      ir_ = family_ == LogicFamily::max_10 ? kIdCode : kBypass;
      break;
    case TapState::capture_dr:
      dr_ = capture_dr();
      break;
    case TapState::update_dr:
      update_dr();
      break;
    case TapState::capture_ir:
      ir_shift_ = kIrCapture;
      break;
    case TapState::update_ir:
      ir_ = ir_shift_ & 0x3FF;
      update_ir();
      break;
    default:
      break;
  }
}

// The length depends on the current instruction, so an instruction scan must precede the data scan
// that relies on it.
unsigned LogicDevice::dr_length() const {
  if (family_ == LogicFamily::max_ii) {
    if (ir_ == kAddressShift) return 14;
    if (ir_ == kProgram || ir_ == kRead) return 16;
    return 1;
  }
  if (ir_ == kAddressShift) return 23;
  if (ir_ == kIdCode || ir_ == kProgram || ir_ == kProgramLast || ir_ == kRead) return 32;
  return 1;
}

// Capturing does not advance the read position; the Update-DR that ends the scan does, so the
// first read after an address shift returns the addressed word itself.
std::uint64_t LogicDevice::capture_dr() {
  if (family_ == LogicFamily::max_ii) {
    if (ir_ != kRead) return 0;
    ++observed_.words_read;
    return programming_ && pointer_ < words_.size() ? words_[pointer_] : 0;
  }
  if (ir_ == kIdCode) return idcode_;
  if (ir_ == kStatus) return status_ ? 1 : 0;
  if (ir_ != kRead || !programming_) return 0;
  ++observed_.words_read;
  return address_ == kDeviceWordAddress ? device_word_ : max_10_word(address_, index_);
}

void LogicDevice::update_ir() {
  if (ir_ == kEnable) programming_ = true;
  // Whether the device is configured is judged only here, from the flash contents at the moment
  // programming mode ends.
  if (ir_ == kDisable && programming_) {
    programming_ = false;
    if (family_ == LogicFamily::max_ii)
      configured_ = std::equal(std::begin(kDoneWords), std::end(kDoneWords), words_.begin());
    else
      configured_ =
          max_10_word(kDoneAddresses[0]) == kDoneWord && max_10_word(kDoneAddresses[1]) == kDoneWord;
  }
  const bool erase = family_ == LogicFamily::max_ii ? ir_ == kSectorErase : ir_ == kFlashErase;
  if (!erase || !programming_) return;
  ++observed_.erases;
  // An injected failure is used up by one erase: it leaves the flash untouched and the status low,
  // and the next erase works.
  status_ = !erase_fails_;
  erase_fails_ = false;
  if (!status_) return;
  if (family_ == LogicFamily::max_10) {
    // Words missing from the map read as all ones, so clearing it erases the whole device whatever
    // address was shifted in.
    flash_.clear();
    return;
  }
  // The sector comes from the last address shift, so that must come before the erase. Values other
  // than 0 and 1 select the last sector.
  const std::uint32_t first = sector_ == 0 ? 0 : sector_ == 1 ? kCfmWords : kCfmWords + kUfmSectorWords;
  const std::uint32_t count = sector_ == 0 ? kCfmWords : kUfmSectorWords;
  std::fill_n(words_.begin() + first, count, 0xFFFF);
}

void LogicDevice::update_dr() {
  if (family_ == LogicFamily::max_ii)
    max_ii_update_dr();
  else
    max_10_update_dr();
}

void LogicDevice::max_ii_update_dr() {
  if (ir_ == kAddressShift) {
    sector_ = static_cast<std::uint32_t>(dr_ & 0x3FFF);
    pointer_ = sector_ == 0 ? 0 : sector_ == 1 ? kCfmWords : kCfmWords + kUfmSectorWords;
  } else if (ir_ == kProgram && programming_ && pointer_ < words_.size()) {
    // Like flash, a program only clears bits, and the pointer moves on so that consecutive data
    // scans fill consecutive words.
    words_[pointer_++] &= static_cast<std::uint16_t>(dr_);
    ++observed_.words_programmed;
  } else if (ir_ == kRead) {
    ++pointer_;
  }
}

void LogicDevice::max_10_update_dr() {
  if (ir_ == kAddressShift) {
    address_ = static_cast<std::uint32_t>(dr_ & 0x7FFFFF);
    index_ = 0;
  } else if ((ir_ == kProgram || ir_ == kProgramLast) && programming_) {
    // Words are stored under the exact address shifted in, with index_ counting the scans since
    // then. A burst begun at one address is not visible through a neighbouring address.
    std::vector<std::uint32_t>& words = flash_[address_];
    if (words.size() <= index_) words.resize(index_ + 1, 0xFFFFFFFF);
    words[index_++] &= static_cast<std::uint32_t>(dr_);
    ++observed_.words_programmed;
    // A programmed word also raises the status again after a failed erase.
    status_ = true;
  } else if (ir_ == kRead) {
    ++index_;
  }
}

std::vector<std::uint8_t> LogicDevice::max_ii_flash() const {
  std::vector<std::uint8_t> bytes;
  for (std::uint16_t w : words_)
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)});
  return bytes;
}

std::uint32_t LogicDevice::max_10_word(std::uint32_t address, std::size_t index) const {
  const auto found = flash_.find(address);
  if (found == flash_.end() || index >= found->second.size()) return 0xFFFFFFFF;
  return found->second[index];
}

std::vector<std::uint8_t> LogicDevice::max_10_flash(std::uint32_t address, std::size_t count) const {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t w = max_10_word(address, i);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(w >> shift));
  }
  return bytes;
}

}  // namespace kvemu
