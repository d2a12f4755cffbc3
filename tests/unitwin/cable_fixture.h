// The cable library assembled with every unit in its load-time state, a
// fake clock and host, a probe registry of the test's own and the stand-in
// libusb in the support folder; each fixture below puts emulated hardware
// behind one kind of link and opens it as the library does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kv/testing/registry_sandbox.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kv/unitwin/lpt_port.h"
#include "kvemu/bdm/bdm_probe.h"
#include "kvemu/bdm/bdm_programmer_packets.h"
#include "kvemu/bdm/bdm_target.h"
#include "kvemu/bdm/revb_cable.h"
#include "kvemu/framed_usb_device.h"
#include "kvemu/libusb_standin.h"
#include "kvemu/sap/programmer_model.h"

namespace unitwintest {

using Bytes = std::vector<std::uint8_t>;

bool logged(const std::vector<std::string>& lines, const std::string& text);
// Selects the probe profile of `code` (200..208), as the hosts do.
void select_profile(std::uint32_t code);

class CableTest : public ::testing::Test {
 protected:
  CableTest();
  ~CableTest() override;

  // A device of the maker on the emulated bus that answers only its
  // identification request with `identification`.
  std::shared_ptr<kvemu::FramedUsbDevice> plug_usb_device(std::uint8_t bus,
                                                          const std::string& identification);

  kv::testing::SharedSandbox sandbox;
  kv::testing::RegistrySandbox registry;
  kv::testing::TempDir support;
  kvemu::LibusbStandin standin{support.path()};
};

// The background-debug USB probe on the emulated bus, opened as port 21.
class UsbCableTest : public CableTest {
 protected:
  void SetUp() override;
  // Packets the probe received since the last call.
  std::vector<Bytes> take_packets();
  // The time-out the host gave each read of a reply since the last call.
  std::vector<int> take_reply_read_timeouts();

  kvemu::bdm::BdmTarget target;
  kvemu::bdm::BdmProbe probe;
  std::shared_ptr<kvemu::bdm::BdmUsbProbe> usb_side = std::make_shared<kvemu::bdm::BdmUsbProbe>(probe);
  std::shared_ptr<kvemu::FramedUsbDevice> device;

 private:
  std::size_t packets_seen_ = 0;
};

// The emulated programmer ("12", a programmer under the ARM profile) with
// the probe behind it, on USB as port 101.
class ProgrammerCableTest : public CableTest {
 public:
  struct Exchange {
    std::uint8_t packet_code = 0;
    Bytes packet;
  };

 protected:
  void SetUp() override;
  // Probe packets the programmer received since the last call.
  std::vector<Exchange> take_exchanges();

  kvemu::sap::ProgrammerModel programmer;
  kvemu::bdm::BdmTarget target;
  kvemu::bdm::BdmProbe probe;
  std::shared_ptr<kvemu::bdm::BdmProgrammerPackets> packets = kvemu::bdm::attach_bdm_probe(programmer, probe);

 private:
  std::size_t requests_seen_ = 0;
};

// A rev. B cable model at the registers of a parallel port at `base`; every
// other address reads 0. Status reads are stamped with the clock once asked.
class CableAtPort final : public kv::unitwin::LptPort {
 public:
  CableAtPort(kvemu::bdm::RevBCable& cable, std::uint16_t base) : cable_(cable), base_(base) {}
  std::uint8_t read(std::uint16_t address) override;
  void write(std::uint16_t address, std::uint8_t value) override;

  void stamp_status_reads() { stamping_ = true; }
  const std::vector<std::int64_t>& status_read_times() const { return status_read_times_; }
  std::size_t accesses() const { return accesses_; }

 private:
  bool at_cable(std::uint16_t address) const { return address >= base_ && address <= base_ + 2; }
  kvemu::bdm::RevBCable& cable_;
  std::uint16_t base_;
  bool stamping_ = false;
  std::vector<std::int64_t> status_read_times_;
  std::size_t accesses_ = 0;
};

inline constexpr std::uint16_t kCableBase = 0x378;

// The cable on the parallel port 1 at kCableBase, opened as port 1.
class RevBCableTest : public CableTest {
 protected:
  void SetUp() override;

  kvemu::bdm::BdmTarget target;
  kvemu::bdm::RevBCable cable{target};
  CableAtPort port{cable, kCableBase};
  kv::unitwin::ScopedLptPort use_port{port};
};

}  // namespace unitwintest
