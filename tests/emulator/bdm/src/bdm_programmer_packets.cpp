/*
 * Passes programmer packets to the probe and appends the acknowledge byte to what it answers,
 * except while a count of acknowledges to drop is running.
 */
#include "kvemu/bdm/bdm_programmer_packets.h"

namespace kvemu::bdm {

std::optional<std::vector<std::uint8_t>> BdmProgrammerPackets::handle(std::uint8_t,
                                                                      std::span<const std::uint8_t> packet) {
  auto reply = probe_.answer(packet);
  if (!reply) return std::nullopt;
  // A refused packet returns earlier, so it uses up no drop.
  if (dropped_ > 0)
    --dropped_;
  else
    reply->push_back(kProbeAcknowledge);
  return reply;
}

std::shared_ptr<BdmProgrammerPackets> attach_bdm_probe(sap::ProgrammerModel& programmer, BdmProbe& probe) {
  auto packets = std::make_shared<BdmProgrammerPackets>(probe);
  programmer.attach(kProbeCommandPacket, packets);
  programmer.attach(kFirmwareInfoPacket, packets);
  return packets;
}

}  // namespace kvemu::bdm
