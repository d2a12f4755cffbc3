// The background-debug probe behind a stand-alone programmer: the probe
// packets travel under packet codes 21 (commands) and 26 (firmware
// information), whole, escape byte included; each reply is the reply data
// followed by the 0xEE acknowledge.
//
//   kvemu::sap::ProgrammerModel programmer;
//   kvemu::bdm::BdmProbe probe;
//   kvemu::bdm::attach_bdm_probe(programmer, probe);
#pragma once

#include <cstdint>
#include <memory>

#include "kvemu/bdm/bdm_probe.h"
#include "kvemu/sap/programmer_model.h"

namespace kvemu::bdm {

inline constexpr std::uint8_t kProbeCommandPacket = 21;
inline constexpr std::uint8_t kFirmwareInfoPacket = 26;

class BdmProgrammerPackets : public sap::PacketTypeHandler {
 public:
  explicit BdmProgrammerPackets(BdmProbe& probe) : probe_(probe) {}
  std::optional<std::vector<std::uint8_t>> handle(std::uint8_t packet_type,
                                                  std::span<const std::uint8_t> packet) override;

  // Fault: the next n replies come without their acknowledge.
  void drop_acknowledges(int n) { dropped_ = n; }

 private:
  BdmProbe& probe_;
  int dropped_ = 0;
};

// Attaches the probe for both packet codes; returns the handler for its faults.
std::shared_ptr<BdmProgrammerPackets> attach_bdm_probe(sap::ProgrammerModel& programmer, BdmProbe& probe);

}  // namespace kvemu::bdm
