// The kernel path of the programmer update: the kernels when the running
// firmware needs them, the check of the manufacturing image, the main image.
#include <string>

#include "kv/probe/probe_contact.h"
#include "kv/probe/programmer_update.h"
#include "kv/sap/sap_commands.h"
#include "kv/transport/paradrv.h"
#include "programmer_steps.h"
#include "update_flow_state.h"

using kv::transport::halberdtorvex_subtype_type;
using kv::transport::open_port_state;

namespace kv::probe {
namespace {

using probe_detail::update_status_line;

// The kernels are rewritten only on the programmer proper whose firmware is old enough.
KernelUpdate planned_kernel_update() {
  ShortStr255 version;
  ethernet::TDeviceInfo info{};
  const bool version_read = sap::get_firmware_version_text(version) == 0;
  const bool info_read = sap::get_device_info(info) == 0;
  if (open_port_state().programmer_subtype != halberdtorvex_subtype_type::subtype_halberd_standard)
    return KernelUpdate::none;
  // A version or model that cannot be read skips the kernels rather than ending the update.
  if (!version_read || !info_read) return KernelUpdate::none;
  return kernel_update_for(info.device_type, version.view());
}

// The expected CRC and the length come from the programmer's own record; the CRC they are held
// against is that of the region from the primary area's check start.
bool manufacturing_image_intact() {
  std::uint32_t crc = 0;
  std::uint32_t length = 0;
  sap::get_manufacturing_image_info(crc, length);
  return sap::get_region_crc(probe_detail::kPrimaryAreaCheckStart, length) == crc;
}

}  // namespace

bool run_programmer_kernel_path() {
  // Decided once, before anything is written, since new kernels can change what the programmer
  // reports. The main kernel must come first: the primary one is rewritten only while the
  // intermediate kernel runs.
  const KernelUpdate kernels = planned_kernel_update();
  if (kernels != KernelUpdate::none &&
      !(probe_detail::update_main_kernel(kernels == KernelUpdate::with_unlock) &&
        probe_detail::update_primary_kernel()))
    return false;
  // Tested with or without new kernels, and before the main image's blocks are erased.
  if (!manufacturing_image_intact()) {
    update_status_line("Corrupted manufacturing image, please contact Kelvane");
    return false;
  }
  if (!probe_detail::update_programmer_main_image()) return false;
  if (!probe_detail::programmer_identifies()) {
    update_status_line("Failure after resetting device.");
    return false;
  }
  RESET_CABLE();
  return true;
}

namespace probe_detail {

// Checks the files without programming anything. Each load fills the record list that the problem
// function then reads, so the order inside check matters. The answer names the first bad file, and
// an empty string means there is none.
std::string programmer_images_problem(bool kernel_path) {
  const auto& s = update_flow_state();
  auto check = [](const std::string& path, std::string (*problem)()) {
    std::string p = load_programmer_image(path);
    if (p.empty()) p = problem();
    return p.empty() ? p : path + ": " + p;
  };
  if (!kernel_path) return check(s.latest.path.str(), classic_image_problem);
  // Kernel files are looked for only when they would be used, so their absence does not stop an
  // update of the main image alone.
  if (planned_kernel_update() != KernelUpdate::none) {
    const std::string base = update_image_names().kernel_base.str();
    for (const auto& [extension, problem] :
         {std::pair{kMainKernelExtension, +[] { return kernel_problem(false); }},
          std::pair{kPrimaryKernelExtension, +[] { return kernel_problem(true); }}})
      if (std::string p = check(base + std::string(extension), problem); !p.empty()) return p;
  }
  return check(s.third.path.str(), main_image_problem);
}

}  // namespace probe_detail
}  // namespace kv::probe
