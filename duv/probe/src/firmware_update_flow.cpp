// When an update runs: the entry from the probe contact, the choice between
// the boot-region and the classic update, their version comparisons, the
// retry and giving up.
#include <string>

#include "kv/host_services.h"
#include "kv/probe/firmware_image.h"
#include "kv/probe/firmware_update.h"
#include "kv/probe/firmware_writers.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/probe/update_block.h"
#include "kv/sap/sap_commands.h"
#include "kv/trace_log.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"
#include "update_flow_state.h"

using kv::ethernet::TDeviceInfo;
using kv::sap::enter_device_mode;
using kv::sap::get_device_info;
using kv::sap::leave_device_mode;
using kv::sap::RESETDEVICE;
using kv::transport::TransportKind;
using kv::transport::usb_probe_driver;
using kv::transport::usbtethra_type_type;

namespace kv::probe {
namespace {

using probe_detail::check_on_board_interface_application;
using probe_detail::find_firmware_update_files;
using probe_detail::latest_firmware_file_version;
using probe_detail::select_firmware_update_kind;
using probe_detail::update_flow_state;
using probe_detail::update_probe_firmware;
using probe_detail::update_status_line;

// Compared with a strict "greater than": model 4 enters device mode, while 3 and the -1 of an
// unread model do not.
constexpr std::int32_t kLastModelWithoutDeviceMode = 3;
constexpr std::uint8_t kFirstUnknownFamily = 3;
constexpr std::uint32_t kProgrammerResetWaitMs = 5500;

// Ties the in-progress flag to a scope, so each early return of the update clears it again. It
// cannot be copied, because a copy's destructor would clear the flag while the first guard still
// holds it.
class UpdateCheckGuard {
 public:
  UpdateCheckGuard() { set_probe_update_in_progress(true); }
  ~UpdateCheckGuard() { set_probe_update_in_progress(false); }
  UpdateCheckGuard(const UpdateCheckGuard&) = delete;
  UpdateCheckGuard& operator=(const UpdateCheckGuard&) = delete;
};

bool is_programmer() { return update_flow_state().transport == TransportKind::programmer; }

// The USB probe's update block is rewritten here; everything else needs the
// writers of its own unit, and the FX probes their logic writer as well.
bool rewrite_built_in() {
  return update_flow_state().transport == TransportKind::usb_probe && !probe_driven_by_library();
}

// Must succeed before update_image_acceptable runs, since that function uses the programmer's
// writers without testing the pointer.
bool writers_for_probe_present() {
  if (rewrite_built_in() && !fx_kit_probe()) return true;
  return firmware_writers() != nullptr;
}

// A bad image is refused before the probe is touched at all.
bool update_image_acceptable() {
  std::string reason;
  std::string path = update_flow_state().latest.path.str();
  if (is_programmer()) {
    if (firmware_writers()->programmer_images_acceptable(reason)) return true;
  } else if (!rewrite_built_in()) {
    return true;
  } else if (!load_firmware_image(path)) {
    // The load itself failed, so the reason comes from the image reader; in the other refusals the
    // check has filled in the reason.
    reason = last_image_error();
  } else if (image_fits_update_window(reason)) {
    return true;
  }
  write_status_line("Firmware update file " + path + " refused: " + reason);
  return false;
}

// Gives -1 when the device info cannot be read, which keeps the callers' model comparison false
// and device mode untouched.
std::int32_t programmer_model() {
  TDeviceInfo info{};
  return get_device_info(info) == 0 ? info.device_type : -1;
}

// Stores the version texts before anything is written, because the start and finish notices read
// them from the shared state later. It needs the search result in latest. An original version is
// read only from a Usbtethra_WD probe; for the rest that text stays empty.
void set_notice_texts(std::string_view version_text) {
  auto& s = update_flow_state();
  s.original_text = "";
  if (s.transport == TransportKind::usb_probe && usb_probe_driver() == usbtethra_type_type::Usbtethra_WD) {
    const ProbeVersion original = read_probe_firmware_version_at(kOriginalVersionAddress);
    s.original_text = std::to_string(original.major) + "." + std::to_string(original.minor);
  }
  s.current_text = version_text;
  s.update_text = update_version_text(s.latest.version);
}

// The programmer is reset before the retry, but only while the error state is good. Device mode is
// then entered anew for models above 3, as the first attempt did. A USB probe goes straight to the
// second write.
bool second_attempt(std::int32_t model) {
  if (is_programmer() && hs_error_good()) {
    report_update_progress("Resetting Halberd, please wait.");
    RESETDEVICE(kProgrammerResetWaitMs);
    if (model > kLastModelWithoutDeviceMode) enter_device_mode(static_cast<std::uint8_t>(model));
  }
  return update_probe_firmware();
}

// The classic path: find a newer file, check writer and image, then write with one retry. The
// checks run from cheap to costly, and the device is not put into device mode until they have
// passed. Returns true only if one of the two attempts succeeded.
bool update_firmware_if_older(std::string_view version_text) {
  auto& s = update_flow_state();
  if (s.given_up || !s.transport || s.family_code >= kFirstUnknownFamily) return false;
  select_firmware_update_kind();
  if (is_programmer()) {
    // Without a version read from the programmer, the comparison with the file's version would
    // mean nothing.
    if (!interface_version_read()) {
      debug_log("Programmer firmware version unknown: no firmware update");
      return false;
    }
    check_on_board_interface_application(version_text);
  }
  if (!find_firmware_update_files()) return false;
  // With 0 as the current version, a found file always counts as newer: file 300 against current
  // 305 is normally skipped, but 300 > 0 goes on.
  if (s.force) s.current_version = 0;
  if (s.latest.version <= s.current_version) return false;
  // The request is used up here, once a file qualifies. The returns above leave it set for the
  // next check, while a missing writer or a refused image below does not bring it back.
  s.force = false;
  if (!writers_for_probe_present()) {
    debug_log("Firmware image " + s.latest.path.str() + " found, but this probe has no firmware writer");
    return false;
  }
  if (!update_image_acceptable()) return false;
  set_notice_texts(version_text);
  std::int32_t model = -1;
  if (is_programmer()) {
    model = programmer_model();
    if (model > kLastModelWithoutDeviceMode && hs_error_good())
      enter_device_mode(static_cast<std::uint8_t>(model));
  }
  bool updated = update_probe_firmware();
  // Two failed attempts set given_up, and later checks then return at once instead of writing
  // again.
  if (!updated && !s.given_up) {
    updated = second_attempt(model);
    if (!updated) {
      set_HS_ERROR(kHsBad);
      s.given_up = true;
    }
  }
  if (is_programmer() && model > kLastModelWithoutDeviceMode && hs_error_good()) leave_device_mode();
  if (updated) set_probe_update_performed(true);
  return updated;
}

bool update_usb_probe_boot_regions(FirmwareWriters& writers) {
  auto& s = update_flow_state();
  bool result = false;
  const std::uint32_t bootloader = read_extended_version_number(Universal_Framework_Section::BootLoader);
  // The search must come first in the condition, because it replaces latest with the file for this
  // region; the comparison would otherwise use the previous region's version.
  if (latest_firmware_file_version(1) && s.latest.version > bootloader)
    result = writers.update_boot_region(1);
  constexpr std::uint8_t kApplication = 4;
  // A probe that asks for its application gets the file found whatever its version; otherwise the
  // file must be newer than the current one.
  if (probe_requests_application_update()) {
    if (latest_firmware_file_version(kApplication)) result = writers.update_boot_region(kApplication);
  } else if (latest_firmware_file_version(kApplication) && s.latest.version > s.current_version) {
    result = writers.update_boot_region(kApplication);
  }
  return result;
}

bool update_programmer_boot_regions(FirmwareWriters& writers) {
  bool result = false;
  for (const auto kind :
       {Universal_Framework_Section::BootLoaderPP, Universal_Framework_Section::ExtApplicationBoot1,
        Universal_Framework_Section::BootStrapLoader}) {
    // Each region is compared with its own version as read from the device, and the enumerator's
    // value doubles as the kind code in the image table.
    const std::uint32_t current = read_extended_firmware_info(kind).version;
    const auto code = static_cast<std::uint8_t>(kind);
    if (latest_firmware_file_version(code) && update_flow_state().latest.version > current)
      result = writers.update_boot_region(code);
  }
  return result;
}

// Honours given_up but never sets it, and makes no second attempt.
bool update_boot_regions() {
  auto& s = update_flow_state();
  if (s.given_up) return false;
  select_firmware_update_kind();
  FirmwareWriters* writers = firmware_writers();
  if (writers == nullptr) {
    debug_log("Probe runs the extended firmware, but no boot-region writer is present: no firmware update");
    return false;
  }
  const bool updated =
      is_programmer() ? update_programmer_boot_regions(*writers) : update_usb_probe_boot_regions(*writers);
  if (updated) set_probe_update_performed(true);
  return updated;
}

// A cable takes the classic path even when the extended firmware is reported.
void choose_firmware_update_path(std::string_view version_text) {
  if (extended_probe_firmware() && update_flow_state().transport != TransportKind::cable)
    update_boot_regions();
  else
    update_firmware_if_older(version_text);
}

}  // namespace

void firmware_update_check(std::string_view version_text) {
  // Stops a nested call, made while an update is running, from starting a second one over the same
  // shared state.
  if (probe_update_in_progress()) return;
  const UpdateCheckGuard guard;
  set_probe_update_performed(false);
  auto& s = update_flow_state();
  // Transport, version and patterns are refreshed before the path is chosen, since both paths read
  // them. Reloading the patterns also undoes the name that a boot-region search wrote into
  // pattern1 during an earlier check.
  s.transport = probe_firmware_transport();
  s.current_version = static_cast<std::uint16_t>(probe_firmware_version_number());
  s.images = update_image_names();
  choose_firmware_update_path(version_text);
}

bool firmware_update_given_up() { return update_flow_state().given_up; }
void set_probe_firmware_family(std::uint8_t code) { update_flow_state().family_code = code; }
void force_next_firmware_update() { update_flow_state().force = true; }

}  // namespace kv::probe
