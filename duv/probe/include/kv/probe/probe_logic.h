// The programmable logic device of the FX probes (a MAX II CPLD or a MAX 10
// FPGA), programmed from the probe's firmware image through logic shift
// programs: small JTAG vector programs that the probe plays on the logic
// device's pins, answering each item with the TDO bits it captured.
//
// Program bytes: item count n (16-bit big-endian), then per item its clock
// count (1 to 16), TDI bits and TMS bits (16-bit big-endian each, bit 0 on
// the first clock). Reply: one word per item, the last captured bit in bit 15.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kv::probe {

class TCPLD_programmer {
 public:
  virtual ~TCPLD_programmer() = default;
  virtual bool InitializeLogic() = 0;
  virtual bool EraseLogic() = 0;
  virtual bool ProgramLogic() = 0;
  virtual bool VerifyLogic() = 0;
  virtual bool FinalizeLogic() = 0;
  // The image in the object-data list had data for this device.
  bool ContainsValidProgramData() const { return data_present_; }

 protected:
  bool data_present_ = false;
};

// The CPLD: a 13824-byte configuration flash (CFM) and a 1024-byte user
// flash (UFM), taken from image addresses 0x1000000 on.
class TMAXII_programmer final : public TCPLD_programmer {
 public:
  static constexpr std::uint32_t kImageSize = 14848;
  static constexpr std::uint32_t kImageStart = 0x1000000;
  static constexpr std::uint32_t kImageEnd = kImageStart + kImageSize - 1;
  static constexpr std::uint32_t kCfmSize = 13824;
  static constexpr std::uint32_t kUfmSize = 1024;

  // Reads the image from the object-data list.
  TMAXII_programmer();
  // With the variant the programs go scrambled, on the command byte 16 higher.
  explicit TMAXII_programmer(bool variant);

  bool InitializeLogic() override;
  bool EraseLogic() override;
  bool ProgramLogic() override;
  bool VerifyLogic() override;
  bool FinalizeLogic() override;

 private:
  std::uint8_t sub_command() const;
  bool verify_words(std::uint32_t first_byte, std::uint32_t programs, std::uint32_t groups);

  std::vector<std::uint8_t> image_;
  bool variant_ = false;
  std::uint8_t command_byte_;
};

// The FPGA: 157 pages of 2048 bytes, taken from image addresses 0x2000000 on.
class TMAX10_programmer final : public TCPLD_programmer {
 public:
  static constexpr std::uint32_t kPageCount = 157;
  static constexpr std::uint32_t kPageSize = 2048;
  static constexpr std::uint32_t kImageSize = kPageCount * kPageSize;
  static constexpr std::uint32_t kImageStart = 0x2000000;
  static constexpr std::uint32_t kImageEnd = kImageStart + kImageSize - 1;
  // The flash address sent for each page (page 156 is written last, by FinalizeLogic).
  static const std::array<std::uint32_t, kPageCount> kPageFlashAddresses;

  TMAX10_programmer();

  bool InitializeLogic() override;
  bool EraseLogic() override;
  bool ProgramLogic() override;
  bool VerifyLogic() override;
  bool FinalizeLogic() override;

  // One scrambled program each.
  void shift_instruction(std::uint16_t instruction);
  std::uint16_t shift_status_bit(std::uint8_t bit);
  void shift_address(std::uint32_t address);
  std::uint32_t shift_data_word(std::uint32_t value);

 private:
  struct Page {
    std::uint32_t image_address = 0;
    std::uint32_t flash_address = 0;
    bool present = false;
    std::array<std::uint8_t, kPageSize> data{};
  };
  std::uint8_t sub_command() const;
  void program_page(const Page& page, std::uint16_t program_instruction);
  bool status_good();

  std::uint8_t command_byte_;
  std::vector<Page> pages_;
};

// Logic type 0: the CPLD, 1: the CPLD with the variant, 2: the FPGA. Only
// an FX probe has logic; any other probe gives false with nothing shown.
bool update_probe_logic(std::uint8_t logic_type);
// A busy wait of ms milliseconds.
void delay_milliseconds(std::uint32_t ms);

}  // namespace kv::probe
