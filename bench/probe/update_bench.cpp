// Two figures of the probe firmware update, each against a peer measured in
// the same run:
//  - reading a 2 MiB image (S3 records, scrambled) into the object-data list,
//    against srec_cat reading the same S-record text unscrambled;
//  - the probe exchanges of an update-block rewrite through the emulated
//    probe, against the count its steps predict.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "image_writer.h"
#include "kv/assembly/debug_library.h"
#include "kv/dbinfo/per_core.h"
#include "kv/host_settings.h"
#include "kv/probe/firmware_image.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/probe/update_block.h"
#include "kv/shared_probe_registry.h"
#include "kv/testing/registry_sandbox.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/usb/wdusb_decl.h"
#include "kvemu/framed_usb_device.h"
#include "kvemu/libusb_standin.h"
#include "kvemu/probe/probe_model.h"
#include "kvemu/probe/usb_probe.h"

namespace {

constexpr int kRounds = 5;
constexpr std::uint32_t kImageBytes = 2 * 1024 * 1024;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool run(const std::string& command) {
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fastest of kRounds runs of `body`, in seconds; negative when a run failed.
template <typename Body>
double fastest(Body body) {
  double best = 1e9;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!body()) return -1;
    best = std::min(best, seconds_since(start));
  }
  return best;
}

int image_read(const kv::testing::TempDir& dir) {
  const std::string srec = dir.path() + "/image.srec";
  const std::string image = dir.path() + "/image.100";
  const std::string srec_cat = KV_SREC_CAT;
  if (!run(srec_cat + " -generate 0 " + std::to_string(kImageBytes) +
           " -repeat-string 'probe image read benchmark: 0123456789 ABCDEF' -o " + srec +
           " -address-length=4 2>/dev/null")) {
    std::puts("image read: srec_cat could not generate the text");
    return 1;
  }
  if (!kvimage::write_image(image, read_text(srec), kvimage::Mode::plain)) return 1;
  const double ours = fastest([&] {
    return kv::probe::load_firmware_image(image) && kv::dbinfo::get_object_byte_count() == kImageBytes;
  });
  const double peer =
      fastest([&] { return run(srec_cat + " " + srec + " -o /dev/null -binary 2>/dev/null"); });
  if (ours < 0 || peer < 0) {
    std::puts("image read: a read failed");
    return 1;
  }
  std::printf("image read 2 MiB: ours %.1f ms, srec_cat %.1f ms, ours/srec_cat %.2f\n", ours * 1e3,
              peer * 1e3, ours / peer);
  return 0;
}

// The exchanges the rewrite's steps send: the page erases (with the write
// sequence around them), the block erase, 256 program blocks (with their
// sequence), 256 block reads to verify, the key (three), 256 block reads for
// the checksum, the checksum (three), its read-back, the boot into the updated
// firmware, its version query and the ROM version line (eight words). The
// link reset before the boot is the contact's and counted apart.
constexpr int kPredictedRewriteExchanges = (2 + 32) + 1 + (2 + 256) + 256 + 3 + 256 + 3 + 1 + 2 + 8;

int rewrite_exchanges(const kv::testing::TempDir& support) {
  kvemu::LibusbStandin standin(support.path());
  auto probe = std::make_shared<kvemu::ProbeModel>();
  auto device = kvemu::make_usb_probe(probe);
  standin.registry().plug(1, device);
  kv::transport::refresh_port_list();
  if (!kv::transport::LOAD_PORT_DRIVER(21)) {
    std::puts("rewrite: the emulated probe did not open");
    return 1;
  }
  probe->firmware().put_original_firmware("9.01");
  probe->firmware().put_updated_firmware("9.12");

  std::string text;
  const std::vector<std::uint8_t> block(kv::probe::kUpdateProgramBlock, 0x3C);
  // The whole block but its last 64 bytes, where the key and the checksum go.
  const std::uint32_t end =
      kv::probe::kUpdateWindowStart + kv::probe::kUpdateWindowSize - kv::probe::kUpdateProgramBlock;
  for (std::uint32_t a = kv::probe::kUpdateWindowStart; a < end; a += kv::probe::kUpdateProgramBlock)
    text += kvimage::srecord(2, a, block) + "\n";
  const std::string image = support.path() + "/rewrite.916";
  if (!kvimage::write_image(image, kvimage::terminated(text), kvimage::Mode::plain) ||
      !kv::probe::load_firmware_image(image))
    return 1;

  kv::probe::set_probe_update_in_progress(true);
  kv::probe::boot_probe_original_firmware();
  std::size_t before = device->requests().size();
  kv::probe::RESET_CABLE();
  const std::size_t link_reset = device->requests().size() - before;
  before = device->requests().size();
  const bool written = kv::probe::rewrite_usb_probe_update_block();
  const std::size_t measured = device->requests().size() - before - link_reset;
  kv::probe::set_probe_update_in_progress(false);
  kv::transport::close_port_driver();
  kv::usb::close_usb_library();
  if (!written || !probe->firmware().updated_firmware_valid()) {
    std::puts("rewrite: the update block was not written");
    return 1;
  }
  std::printf(
      "rewrite exchanges: measured %zu, predicted %d, measured/predicted %.2f (link reset: %zu more)\n",
      measured, kPredictedRewriteExchanges, static_cast<double>(measured) / kPredictedRewriteExchanges,
      link_reset);
  return 0;
}

}  // namespace

int main() {
  kv::testing::TempDir dir;
  int failed = image_read(dir);

  kv::testing::SharedSandbox sandbox;  // the boot waits run on the fake clock
  kv::testing::RegistrySandbox registry;
  kv::registry::init_shared_probe_registry();
  sandbox.host.install();
  kv::testing::TempDir support;
  if (!kv::set_support_folder_override(support.path())) return 1;
  kv::assembly::assemble_debug_library();
  failed |= rewrite_exchanges(support);
  kv::registry::finalize_shared_probe_registry();
  return failed;
}
