// The miscellaneous-debug-module AP of a secured-flash device family: mass
// erase, system reset and low-power status from outside the core.
//
// Status (0x00): bit 0 mass-erase acknowledge, 1 flash ready, 2 system
// secured, 5 mass erase enabled, 8 very-low-power mode, 10 exited a VLLSx
// mode, 16 core halted, 17 SLEEPDEEP, 18 SLEEPING (the last three from the
// device). Control (0x04): bit 0 mass-erase request, 3 system reset request
// (holds the device in reset while set), 5 low-power debug enable; bits
// 31..24 take the FTMRA-style command bits where the device accepts them.
// IDR (0xFC) 0x001C0000. Given to the MEM-AP as its gate (MemAp::set_gate),
// it keeps the debugger off the system bus while the device is secured.
//
// Erase handshake: a write that sets the request sets the acknowledge at
// once; after `erase_reads` more reads of status or control the erase is
// done: the device's flash is erased, the device no longer secured and the
// request bit clears. The acknowledge stays until the next system reset.
//
// Knobs (MdmApConfig, changeable later through config()):
//   secured                   status bit 2 until an erase completes
//   mass_erase_enabled        FALSE: bit 5 clear and a request is ignored
//   flash_ready               FALSE: bit 1 never set
//   acknowledges_erase        FALSE: the request stays set, no acknowledge, no erase
//   completes_erase           FALSE: acknowledged, but the request never clears
//   erase_reads               reads between the acknowledge and the end of the erase
//   very_low_power, vlls_exit status bits 8 and 10
//   forced_status             a whole status value instead of the model's (0xFFFFFFFF: nobody there)
//   accepts_ftmra_control     FALSE: a control write with any of bits 31..24 set is dropped
#pragma once

#include <cstdint>
#include <optional>

#include "kvemu/arm/access_port.h"
#include "kvemu/arm/target_device.h"

namespace kvemu::arm {

struct MdmApConfig {
  std::uint32_t idr = 0x001C0000;
  bool secured = false;
  bool mass_erase_enabled = true;
  bool flash_ready = true;
  bool acknowledges_erase = true;
  bool completes_erase = true;
  int erase_reads = 3;
  bool very_low_power = false;
  bool vlls_exit = false;
  std::optional<std::uint32_t> forced_status;
  bool accepts_ftmra_control = false;
};

class MdmAp : public AccessPort, public BusAccessGate {
 public:
  MdmAp(TargetDevice& device, MdmApConfig config = {}) : device_(device), config_(config) {}

  // As the MEM-AP's gate: the system bus stays closed while the device is secured.
  bool bus_open() const override { return !config_.secured; }

  ApResult read(std::uint8_t address, std::uint32_t& value) override;
  ApResult write(std::uint8_t address, std::uint32_t value) override;

  MdmApConfig& config() { return config_; }
  std::uint32_t status() const;
  std::uint32_t control() const { return control_; }
  bool erasing() const { return erase_reads_left_ >= 0; }
  int erases() const { return erases_; }
  // Control writes dropped for carrying bits the device does not take.
  int dropped_control_writes() const { return dropped_control_writes_; }

 private:
  void count_read();

  TargetDevice& device_;
  MdmApConfig config_;
  std::uint32_t control_ = 0;
  bool acknowledged_ = false;
  // Reads left before the running erase ends; -1: none running.
  int erase_reads_left_ = -1;
  int erases_ = 0;
  int dropped_control_writes_ = 0;
};

}  // namespace kvemu::arm
