// Loading the probe-firmware library, its device table, opening and closing
// one device, the version record and the bootloader operations.
#include "kv/probe/pirrel_binding.h"

#include <array>
#include <string>

#include "kv/host_settings.h"
#include "kv/kstring.h"
#include "kv/kvdialogs.h"
#include "kv/probe/probe_protocol.h"
#include "kv/trace_log.h"
#include "kv/transport/paradrv.h"
#include "kv/unit_state.h"
#include "kv/usb/libusb_binding.h"
#include "pirrel_state.h"

using kv::hostlink::KVMessageDlg;
using kv::hostlink::mbOK;
using kv::hostlink::mtError;
using kv::hostlink::mtInformation;

namespace kv::probe {
namespace probe_detail {
namespace {

// The entry table stays tied to its state: the library closes, the entries unbind.
void reset_to_unloaded(PirrelState& s) {
  // The entries point into the library, so they are unbound before it closes.
  s.api.unbind();
  s.library.close();
  s.library_loaded = false;
  s.load_attempted = false;
  s.device_open = false;
  s.last_error_status = 0;
  s.count = 0;
  s.devices.fill(PirrelDevice{});
  s.version = PirrelVersion{};
  s.exchange.fill(0);
  s.data_length = 0;
  s.command_class = 2;
  s.last_device_name = ShortStr255();
}

}  // namespace

PirrelState& pirrel_state() {
  static UnitState<PirrelState> s{&reset_to_unloaded};
  return *s;
}
}  // namespace probe_detail

namespace {

using probe_detail::pirrel_state;

// Indexed by the TARGET_TYPE that the device reports, so the order is fixed. kNamedTargets has to
// equal the number of names: codes from there on count as unknown.
constexpr std::array<std::string_view, 10> kTargetNames{
    "TvxV234", "TvxV1", "Zunfo", "Pikra", "Mirtok", "DSC", "CoreTypeUnknown", "Norvid", "Pelmar", "Dravin"};
constexpr std::uint8_t kNamedTargets = 10;
constexpr std::uint8_t kPpcLastBuild = 29;
constexpr std::uint8_t kPpcLastBuildRev = 6;
constexpr std::uint8_t kBootloaderIdentity = 6;
const char* kNotLoaded = " - ERROR - the library is not loaded. 35789.";
const char* kGenericDeviceName = "Embedded Pirrel/Kessum Device";

bool ok(std::uint8_t status) { return status == pirrel_error_ok; }

void log_status() { debug_log("pirrel_last_error_status = " + hex_long(pirrel_state().last_error_status)); }

bool usb_library_present(std::string_view name) {
  for (const std::string& candidate : library_search_order(name))
    if (DynLib::loadable(candidate)) return true;
  return false;
}

// Guards the routines that call through the entry table, which is bound only while library_loaded
// is true.
bool loaded_or_log(const char* routine) {
  if (pirrel_state().library_loaded) return true;
  debug_log(std::string(routine) + kNotLoaded);
  return false;
}

// The two numbers are the first and last address for an erase, but an address and a byte count for
// programming and verifying.
std::string block_trace(const char* name, std::uint32_t a, std::uint32_t b) {
  return std::string(name) + "(" + hex_long(a) + ":" + hex_long(b) + ") - start";
}

}  // namespace

// A code beyond the table gives an empty name instead of a read past its end.
std::string_view pirrel_target_name(std::uint8_t target) {
  return target < kTargetNames.size() ? kTargetNames[target] : std::string_view();
}
// Only bit 0 counts: 1 and 3 give "Embedded", 2 gives an empty name.
std::string_view pirrel_firmware_name(std::uint8_t firmware) { return (firmware & 1) != 0 ? "Embedded" : ""; }

bool pirrel_library_loaded() { return pirrel_state().library_loaded; }
bool pirrel_load_attempted() { return pirrel_state().load_attempted; }
bool pirrel_device_open() { return pirrel_state().device_open; }
std::uint8_t pirrel_last_error_status() { return pirrel_state().last_error_status; }
std::int32_t pirrel_number_of_devices() { return pirrel_state().count; }
// Devices are numbered from 1; entry 0 is never filled by the enumeration and answers for a number
// out of range. The number is not compared with the current count, so an entry above it may be
// left from an earlier enumeration.
const PirrelDevice& pirrel_device(std::int32_t n) {
  const std::int32_t i = n >= 1 && n <= kMaxPirrelDevices ? n : 0;
  return pirrel_state().devices[static_cast<std::size_t>(i)];
}
const PirrelVersion& pirrel_version() { return pirrel_state().version; }

// Clears device_open without telling the device, so an open device has to be closed before this
// call. The device list, the version and load_attempted stay as they were.
void unload_pirrel_library() {
  DebugLogScope scope("unload_pirrel_library - called");
  auto& s = pirrel_state();
  if (s.library.is_open()) debug_log("freelibrary called.");
  s.api.unbind();
  s.library.close();
  s.library_loaded = false;
  s.device_open = false;
}

// Unloads first, so that entries of an earlier library are never mixed with the new ones. The
// result is true only if the library opens and every entry is found.
bool load_pirrel_library(std::string_view name) {
  DebugLogScope scope("load_pirrel_library(" + std::string(name) + ") - (internal)");
  unload_pirrel_library();
  auto& s = pirrel_state();
  if (s.library.open(std::string(name), SymbolBinding::lazy)) {
    s.library_loaded = true;
    const BindReport report = s.api.bind(s.library, [](const char* entry, bool found) {
      if (found)
        debug_log("link_function_to_dll : " + std::string(entry) + " linked properly.");
      else
        debug_log("link_function_to_dll : DLL Load ERROR : " + std::string(entry) + " not assigned(0).");
    });
    // One missing entry rejects the whole library, because the callers test library_loaded and not
    // the single entries. The handle stays open until the next unload, with which the next load
    // attempt begins.
    if (!report.complete()) {
      s.library_loaded = false;
      s.api.unbind();
    }
  } else {
    debug_log("Error " + std::to_string(s.library.last_errno()) +
              " while loading library : " + std::string(name));
    debug_log("Loader : " + s.library.last_error());
  }
  debug_log("Result is " + true_false(s.library_loaded));
  return s.library_loaded;
}

// The USB library that can be loaded decides which probe library is tried: the program's own
// libusb leads to kPirrelLibraryV2, otherwise libusb 0.1 leads to kPirrelLibraryV1. With neither,
// nothing is loaded, but load_attempted is set all the same.
void external_load_pirrel_library() {
  auto& s = pirrel_state();
  s.load_attempted = true;
  DebugLogScope scope("external_load_pirrel_library");
  if (s.library_loaded) return;
  std::string library = std::string(kPirrelLibraryV2);
  std::string usb_library = usb::kOwnLibusbFileName;
  debug_log("Loading libusb dll (" + usb_library + ")...");
  // This is only a test of presence; the probe library is opened further down, once the choice is
  // made.
  bool usb_present = usb::libusb1_available() && usb_library_present(usb_library);
  if (!usb_present) {
    debug_log("ERROR Loading libusb dll (" + usb_library + ")...");
    library = std::string(kPirrelLibraryV1);
    usb_library = "libusb-0.1.so.4";
    debug_log("Loading libusb dll (" + usb_library + ")...");
    usb_present = usb_library_present(usb_library);
  }
  if (!usb_present) {
    debug_log("ERROR Loading libusb dll (" + usb_library + ")...");
    return;
  }
  debug_log("OK!");
  debug_log("Unloading libusb dll");
  // Support folder first, then the fixed system folders: never a folder
  // that the environment names.
  for (const std::string& candidate : library_search_order(library))
    if (load_pirrel_library(candidate)) return;
  debug_log("Unable to load PIRRELDRIVER : " + library);
}

// Closing the device needs the entry table, so it comes before the unload.
void external_unload_pirrel_library() {
  DebugLogScope scope("external_unload_pirrel_library");
  pirrel_close_device();
  unload_pirrel_library();
}

// Reads the version of the device that is open in the library and overwrites the shared version
// record, even if the call fails; callers must look at the result before they use the fields.
bool read_pirrel_version() {
  DebugLogScope scope("pirrel_get_version");
  auto& s = pirrel_state();
  if (!s.library_loaded) return false;
  // Bytes that the call does not fill then read as 0 and not as the rest of an earlier exchange.
  s.exchange.fill(0);
  const bool good = ok(s.api.pirrel_get_version(s.exchange.data()));
  PirrelVersion& v = s.version;
  // The order of this table is the layout of the reply: field i comes from byte 2 + i, so
  // TARGET_TYPE is byte 5 and PIRREL_ID byte 9. Moving a row changes which byte its field gets.
  const std::array<std::pair<const char*, std::uint8_t*>, 8> fields{
      {{"pirrel_VERSION_HW = ", &v.VERSION_HW},
       {"pirrel_VERSION_SW = ", &v.VERSION_SW},
       {"pirrel_BUILD_VER = ", &v.BUILD_VER},
       {"pirrel_TARGET_TYPE = ", &v.TARGET_TYPE},
       {"pirrel_FIRMWARE_TYPE = ", &v.FIRMWARE_TYPE},
       {"pirrel_BUILD_VER_REV = ", &v.BUILD_VER_REV},
       {"pirrel_BOARD_ID = ", &v.BOARD_ID},
       {"pirrel_PIRREL_ID = ", &v.PIRREL_ID}}};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    *fields[i].second = s.exchange[2 + i];
    debug_log(fields[i].first + std::to_string(*fields[i].second));
  }
  debug_log("Result is " + true_false(good));
  return good;
}

// Rebuilds the device list by opening each device, reading its version and closing it again. The
// shared version record is left with the last version read, so it need not describe the device
// opened next until pirrel_open_device reads it anew.
void pirrel_enumerate_usb_devices() {
  auto& s = pirrel_state();
  s.count = 0;
  if (!s.library_loaded) {
    debug_log("pirrel_enumerate_usb_devices Early Exit - DLL is not loaded.");
    return;
  }
  std::int32_t n = s.api.pirrel_init();
  debug_log("pirreldll_pirrel_init called. internal_num_pirrel_devices = " + std::to_string(n));
  // A count above the table size is taken as no devices at all, not cut down to the size. A
  // negative count passes here, but the loop below then does not run.
  if (n > kMaxPirrelDevices) {
    n = 0;
    debug_log("internal_num_pirrel_devices forced to 0.");
  }
  for (std::int32_t i = 1; i <= n; ++i) {
    PirrelDevice& d = s.devices[static_cast<std::size_t>(i)];
    d = PirrelDevice{};
    // Counted before the open, so a device that cannot be opened is still listed, under its
    // generic name.
    ++s.count;
    d.name = kGenericDeviceName;
    d.serial = d.name;
    d.description = "SER" + hex_byte(static_cast<std::uint8_t>(i));
    // The list counts from 1 and the library from 0: entry 1 is opened as device 0.
    s.last_error_status = s.api.pirrel_open(static_cast<std::uint8_t>(i - 1));
    // The order matters: the version is read only from a device that opened, and the type is
    // tested only after a good read. If one of them fails, version_known stays false.
    if (ok(s.last_error_status) && read_pirrel_version() && s.version.TARGET_TYPE < kNamedTargets) {
      d.name = "Embedded " + std::string(pirrel_target_name(s.version.TARGET_TYPE)) + " Pirrel/Kessum Device";
      d.serial = d.name;
      d.version = s.version;
      d.version_known = true;
    }
    s.api.pirrel_close();
  }
}

// Norvid passes with any build. PPC needs both numbers below their limits: build 28 revision 5
// passes, while 28 revision 6 and 29 revision 0 do not.
bool pirrel_architecture_matches(const PirrelVersion& v) {
  if (v.TARGET_TYPE == eNorvid) return true;
  return v.TARGET_TYPE == ePPC && v.BUILD_VER < kPpcLastBuild && v.BUILD_VER_REV < kPpcLastBuildRev;
}

// Finds the wanted device in the list of the last enumeration, opens it and accepts it only if its
// version can be read and its architecture matches. A device that is still open is closed first.
bool pirrel_open_device(std::string_view wanted) {
  DebugLogScope scope("pirrel_open_device(" + std::string(wanted) + ") - start");
  auto& s = pirrel_state();
  if (!loaded_or_log("pirrel_open_device")) return false;
  debug_log("pirrel_open_device - mid");
  pirrel_close_device();
  std::int32_t index = 0;
  for (std::int32_t i = 1; i <= s.count && index == 0; ++i) {
    const PirrelDevice& d = s.devices[static_cast<std::size_t>(i)];
    debug_log("looping looking for " + std::string(wanted) + " : " + d.name.str() + "," + d.serial.str() +
              "," + d.description.str());
    // The first match wins. Devices of one type share name and serial, so only the description,
    // "SER" and the number in hex, tells them apart.
    if (d.name == wanted || d.serial == wanted || d.description == wanted) {
      index = i;
      debug_log("pirrel_open_device(" + std::string(wanted) + ") - found device");
    }
  }
  // An empty name means the only device there is; with two or more it finds nothing.
  if (index == 0 && wanted.empty() && s.count == 1) index = 1;
  if (index == 0) {
    debug_log("pirrel_open_device(" + std::string(wanted) + ") - not found!");
    return false;
  }
  s.last_error_status = s.api.pirrel_open(static_cast<std::uint8_t>(index - 1));
  const bool opened = ok(s.last_error_status);
  // The hardware is initialised only after a successful open. Its status replaces the one of the
  // open call, but device_open follows the open call alone.
  if (opened) s.last_error_status = s.api.pirrel_init_hardware();
  s.device_open = opened;
  debug_log("pirrel_open_device(" + std::string(wanted) + ") - end = " + true_false(opened));
  bool result = false;
  if (!opened) {
    KVMessageDlg(true, "Unable to access Pirrel/Kessum hardware. Check permissions.", mtInformation, {mbOK},
                 0);
    debug_log("ERROR - Unable to access Pirrel/Kessum hardware. Check permissions.");
  } else if (read_pirrel_version()) {
    result = pirrel_architecture_matches(s.version);
    if (!result) {
      // A type without a name is refused as well, but without a dialog, since there is no name to
      // show.
      if (s.version.TARGET_TYPE < kNamedTargets)
        KVMessageDlg(true,
                     "Error - The Pirrel/Kessum is the wrong debug architecture(" +
                         std::string(pirrel_target_name(s.version.TARGET_TYPE)) + "-" +
                         std::string(pirrel_firmware_name(s.version.FIRMWARE_TYPE)) + "). ",
                     mtError, {mbOK}, 0);
      pirrel_close_device();
    }
  }
  // Kept even when the open was refused, so that the reopen after bootloader work can look for the
  // same device. A device that was not found returns earlier and leaves the old name.
  s.last_device_name = wanted;
  log_status();
  debug_log("Result is " + true_false(result));
  return result;
}

namespace probe_detail {

// Without a library it does nothing, and without an open device it only clears the last status.
// Otherwise before_close, which may be null, runs while the device is still open and can still
// talk to it.
void close_pirrel_device_steps(void (*before_close)()) {
  auto& s = pirrel_state();
  if (!s.library_loaded) return;
  if (!s.device_open) {
    s.last_error_status = 0;
    debug_log("pirrel_close_device - ignored, device not open");
    return;
  }
  DebugLogScope scope("pirrel_close_device - start");
  if (before_close != nullptr) before_close();
  s.api.pirrel_close();
  s.last_error_status = 0;
  s.device_open = false;
  debug_log("pirrel_close_device - end");
  log_status();
}

}  // namespace probe_detail

// Runs the hardware initialisation again on the device as it is; neither the open state nor the
// version record changes.
void pirrel_reset_device() {
  auto& s = pirrel_state();
  if (!s.library_loaded) return;
  DebugLogScope scope("pirrel_reset_device");
  s.last_error_status = s.api.pirrel_init_hardware();
  log_status();
}

// Chooses by the version read last, so a device must have been read before. Zunfo and Pikra have
// no image of their own while the device reports the bootloader identity, and get the same pattern
// as an unknown type.
ShortStr255 pirrel_firmware_image_pattern() {
  const PirrelVersion& v = pirrel_state().version;
  switch (v.TARGET_TYPE) {
    case eTvxV234:
      return v.FIRMWARE_TYPE != 0 ? "pirrelens_embedded_tvxv234.*" : "pirrelens_generic_tvxv234.*";
    case eTvxV1:
      return "pirrelens_tvxv1.*";
    case eZunfo:
      return v.PIRREL_ID == kBootloaderIdentity ? "Architecture_Not_Supported.*" : "pirrelens_zunfo.*";
    case ePikra:
      return v.PIRREL_ID == kBootloaderIdentity ? "Architecture_Not_Supported.*" : "pirrelens_pikra.*";
    case eMirtok:
      return "pirrelens_mirtok.*";
    case eDSC:
      return "pirrelens_dsc.*";
    case eNorvid:
    case ePPC:
      return "pirrelens_arm.*";
    case eDravin:
      return "pirrelens_dravin.*";
    default:
      return "Architecture_Not_Supported.*";
  }
}

// Answers from the stored version and does not ask the device, so it is as recent as the last
// version read.
bool pirrel_bootloader_mode() { return pirrel_state().version.PIRREL_ID == kBootloaderIdentity; }

// Ends the normal session first, then opens device 0, whichever device was in use before. The
// erase, program and verify calls below work on this bootloader session.
bool pirrel_bootloader_open_device_in_bootloader_mode() {
  auto& s = pirrel_state();
  if (!loaded_or_log("pirrel_bootloader_open_device_in_bootloader_mode")) return false;
  DebugLogScope scope("pirrel_bootloader_open_device_in_bootloader_mode - start");
  s.api.pirrel_close();
  const bool result = ok(s.api.bootloader_open(0));
  log_status();
  debug_log("Result is " + true_false(result));
  return result;
}

bool pirrel_bootloader_reopen_last_pirrel_device_in_debug_mode() {
  auto& s = pirrel_state();
  if (!loaded_or_log("pirrel_bootloader_reopen_last_pirrel_device_in_debug_mode")) return false;
  DebugLogScope scope("pirrel_bootloader_reopen_last_pirrel_device_in_debug_mode - start");
  s.api.pirrel_close();
  // The list is built again before the search, because pirrel_open_device looks only there and the
  // devices may have changed since.
  pirrel_enumerate_usb_devices();
  // A copy is needed: pirrel_open_device assigns last_device_name from its argument, which would
  // otherwise be a view into that same string.
  const ShortStr255 last = s.last_device_name;
  return pirrel_open_device(last.view());
}

// Both bounds go to the library unchanged; block limits and alignment are not checked here.
bool erase_pirrel_flash_block(std::uint32_t first, std::uint32_t last) {
  if (!loaded_or_log("pirrel_bootloader_erase_flash_block")) return false;
  DebugLogScope scope(block_trace("pirrel_bootloader_erase_flash_block", first, last));
  const bool result = ok(pirrel_state().api.bootloader_erase(first, last));
  log_status();
  debug_log("Result is " + true_false(result));
  return result;
}

// The library entry takes a pointer to non-const bytes, hence the cast. The buffer must hold at
// least count bytes.
bool program_pirrel_flash_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) {
  if (!loaded_or_log("pirrel_bootloader_program_flash_block")) return false;
  DebugLogScope scope(block_trace("pirrel_bootloader_program_flash_block", address, count));
  const bool result =
      ok(pirrel_state().api.bootloader_program(address, count, const_cast<std::uint8_t*>(bytes)));
  log_status();
  debug_log("Result is " + true_false(result));
  return result;
}

// The library does the comparing, so false does not tell a difference in the data from a call that
// failed.
bool verify_pirrel_flash_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) {
  if (!loaded_or_log("pirrel_bootloader_verify_flash_block")) return false;
  DebugLogScope scope(block_trace("pirrel_bootloader_verify_flash_block", address, count));
  const bool result =
      ok(pirrel_state().api.bootloader_verify(address, count, const_cast<std::uint8_t*>(bytes)));
  log_status();
  debug_log("Result is " + true_false(result));
  return result;
}

}  // namespace kv::probe
