// The probe exchanges of the two logic programmers against the emulated FX
// probe's logic device, each against the count the programmers' steps
// predict, with the time each step took:
//  - the CPLD's program step: the configuration-flash address scan, its 288
//    programs of 24 words, the user-flash address scan and its 64 programs;
//  - the FPGA's 157 pages: pages 0 to 155 in the program step, page 156 and
//    the two done words in the finalise step.
// Each logic program is one probe exchange. The image fills every byte, and
// the device must hold it afterwards.
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "image_writer.h"
#include "kv/assembly/debug_library.h"
#include "kv/host_settings.h"
#include "kv/probe/firmware_image.h"
#include "kv/probe/probe_logic.h"
#include "kv/shared_probe_registry.h"
#include "kv/testing/registry_sandbox.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/usb/wdusb_decl.h"
#include "kvemu/framed_usb_device.h"
#include "kvemu/libusb_standin.h"
#include "kvemu/probe/logic_device.h"
#include "kvemu/probe/probe_model.h"
#include "kvemu/probe/usb_probe.h"

namespace {

using kv::probe::TMAX10_programmer;
using kv::probe::TMAXII_programmer;

constexpr const char* kFxProbe = "Kelvane,USB-TH-ARM FX,P124,REV C";

// Two address programs (A groups) and the data programs of both flash parts.
constexpr int kPredictedCpldProgramExchanges = 1 + 288 + 1 + 64;
// Per page: address-shift instruction, the address, the program instruction,
// 512 data words.
constexpr int kPageExchanges = 3 + 512;
constexpr int kPredictedFpgaProgramExchanges = 156 * kPageExchanges;
// Page 156 with its status query (instruction and status bit), the two done
// words (three instructions, the address and the word each), leaving
// programming (two instructions).
constexpr int kPredictedFpgaFinalizeExchanges = kPageExchanges + 2 + 2 * (3 + 2 + 1) + 2;

std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(random());
  return b;
}

class FxProbe {
 public:
  FxProbe(const kv::testing::TempDir& support, kvemu::LogicFamily family) : standin_(support.path()) {
    probe_ = std::make_shared<kvemu::ProbeModel>();
    logic_ = std::make_shared<kvemu::LogicDevice>(family);
    probe_->attach_logic_device(logic_);
    device_ = kvemu::make_usb_probe(probe_, kFxProbe);
    standin_.registry().plug(1, device_);
    kv::transport::invalidate_port_list();
    kv::transport::refresh_port_list();
    opened_ = kv::transport::LOAD_PORT_DRIVER(21);
  }
  ~FxProbe() {
    kv::transport::close_port_driver();
    kv::usb::close_usb_library();
  }
  bool opened() const { return opened_; }
  std::size_t exchanges() const { return device_->requests().size(); }
  const kvemu::LogicDevice& logic() const { return *logic_; }

 private:
  kvemu::LibusbStandin standin_;
  std::shared_ptr<kvemu::ProbeModel> probe_;
  std::shared_ptr<kvemu::LogicDevice> logic_;
  std::shared_ptr<kvemu::FramedUsbDevice> device_;
  bool opened_ = false;
};

struct Measured {
  std::size_t exchanges = 0;
  double seconds = 0;
  bool result = false;
};

template <typename Step>
Measured measure(const FxProbe& probe, Step step) {
  const std::size_t before = probe.exchanges();
  const auto start = std::chrono::steady_clock::now();
  const bool result = step();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {probe.exchanges() - before, seconds, result};
}

void print(const char* name, const Measured& m, int predicted) {
  std::printf("%s: measured %zu, predicted %d, measured/predicted %.2f (%.1f ms, %.1f us per exchange)\n",
              name, m.exchanges, predicted, static_cast<double>(m.exchanges) / predicted, m.seconds * 1e3,
              m.seconds * 1e6 / static_cast<double>(m.exchanges));
}

bool load_image(const kv::testing::TempDir& support, std::uint32_t start,
                const std::vector<std::uint8_t>& bytes) {
  const std::string path = support.path() + "/logic.img";
  return kvimage::write_image(path, kvimage::terminated(kvimage::srecord_lines(start, bytes)),
                              kvimage::Mode::plain) &&
         kv::probe::load_firmware_image(path);
}

int cpld_program(const kv::testing::TempDir& support) {
  FxProbe probe(support, kvemu::LogicFamily::max_ii);
  const std::vector<std::uint8_t> image = random_bytes(TMAXII_programmer::kImageSize, 1);
  if (!probe.opened() || !load_image(support, TMAXII_programmer::kImageStart, image)) {
    std::puts("CPLD: the probe did not open or the image did not load");
    return 1;
  }
  TMAXII_programmer cpld;
  if (!cpld.InitializeLogic() || !cpld.EraseLogic()) return 1;
  const Measured m = measure(probe, [&] { return cpld.ProgramLogic(); });
  if (!m.result || probe.logic().max_ii_flash() != image) {
    std::puts("CPLD: the device does not hold the image");
    return 1;
  }
  print("CPLD program step (288 + 64 programs)", m, kPredictedCpldProgramExchanges);
  return 0;
}

int fpga_pages(const kv::testing::TempDir& support) {
  FxProbe probe(support, kvemu::LogicFamily::max_10);
  const std::vector<std::uint8_t> image = random_bytes(TMAX10_programmer::kImageSize, 2);
  if (!probe.opened() || !load_image(support, TMAX10_programmer::kImageStart, image)) {
    std::puts("FPGA: the probe did not open or the image did not load");
    return 1;
  }
  TMAX10_programmer fpga;
  if (!fpga.InitializeLogic() || !fpga.EraseLogic()) return 1;
  const Measured program = measure(probe, [&] { return fpga.ProgramLogic(); });
  const Measured finalize = measure(probe, [&] { return fpga.FinalizeLogic(); });
  bool holds = program.result && finalize.result && probe.logic().configured();
  for (std::uint32_t page = 0; holds && page < TMAX10_programmer::kPageCount; ++page) {
    const auto first = image.begin() + page * TMAX10_programmer::kPageSize;
    holds = probe.logic().max_10_flash(TMAX10_programmer::kPageFlashAddresses[page], 512) ==
            std::vector<std::uint8_t>(first, first + TMAX10_programmer::kPageSize);
  }
  if (!holds) {
    std::puts("FPGA: the device does not hold the image");
    return 1;
  }
  print("FPGA program step (pages 0 to 155)", program, kPredictedFpgaProgramExchanges);
  print("FPGA finalise step (page 156, done words)", finalize, kPredictedFpgaFinalizeExchanges);
  return 0;
}

}  // namespace

int main() {
  kv::testing::SharedSandbox sandbox;  // the erase waits run on the fake clock
  kv::testing::RegistrySandbox registry;
  kv::registry::init_shared_probe_registry();
  sandbox.host.install();
  kv::testing::TempDir support;
  if (!kv::set_support_folder_override(support.path())) return 1;
  kv::assembly::assemble_debug_library();
  int failed = cpld_program(support);
  failed |= fpga_pages(support);
  kv::registry::finalize_shared_probe_registry();
  return failed;
}
