/*
 * Routes the exchanges of a loaded probe library to the emulated target, so that the code under
 * test drives that target through the library's interface. Opening places and loads the library,
 * attaches to that same loaded copy, sets up one device and a callback, and then lists and opens
 * the port. From then on each exchange enters the callback with the object as its context, becomes
 * a probe command for the target's stack, and returns as data and a length. The destructor
 * withdraws the callback before it takes the driver and the library down, because the callback
 * holds a raw pointer to the object.
 */
#include "pirrel_probe.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <vector>

#include "kv/probe/pirrel_binding.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/transport/usb_probe_io.h"
#include "kvfake/pirrel_control.h"

namespace kv::testing {
namespace {

constexpr std::uint8_t kOk = 0;
constexpr std::uint8_t kCommandFailed = 6;
constexpr std::int32_t kLibraryProbePort = 22;
constexpr std::uint8_t kTimedReadPair = 0x70;

// Combines the bytes with the most significant first: 12 34 56 78 becomes 0x12345678. Each shifted
// byte is widened to 32 unsigned bits beforehand, so a top byte of 0x80 or more does not shift
// into the sign of an int.
std::uint32_t big_endian_word(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
         bytes[3];
}

}  // namespace

PirrelProbe::~PirrelProbe() {
  // Without a handle no callback was installed, so there is none to withdraw.
  if (handle_ == nullptr) return;
  reinterpret_cast<kvfake::FakePirrelSetExchangeHandlerEntry*>(
      dlsym(handle_, "kvfake_pirrel_set_exchange_handler"))(nullptr, nullptr);
  transport::close_port_driver();
  probe::external_unload_pirrel_library();
  // Gives back the reference that open() took with dlopen. It comes last because the dlsym above
  // needs the handle.
  dlclose(handle_);
}

// The library hands over the bytes after the sub-command and wants the
// reply's data back, without the probe's acknowledge.
std::uint8_t PirrelProbe::exchange(void* context, std::uint8_t command, std::int32_t* length,
                                   std::uint8_t* data) {
  auto& self = *static_cast<PirrelProbe*>(context);
  ++self.exchanges_;
  std::vector<std::uint8_t> payload{command};
  // A negative length counts as zero, so the payload is then the sub-command alone.
  payload.insert(payload.end(), data, data + std::max(*length, 0));
  const auto reply =
      self.target_.stack.target().handle_probe_command(payload, kvemu::arm::ShiftWireForm::usb);
  // Tested before anything is written: on failure the caller's length and data stay as they were.
  // A reply has to leave two bytes of the library's data area free.
  if (!reply || reply->size() > kvfake::kFakePirrelDataSize - 2) return kCommandFailed;
  // Two words make exactly eight bytes; a reply of another size is still passed on but not
  // recorded as a pair.
  if (command == kTimedReadPair && reply->size() == 8)
    self.timed_read_pairs_.push_back({big_endian_word(reply->data()), big_endian_word(reply->data() + 4)});
  std::copy(reply->begin(), reply->end(), data);
  *length = static_cast<std::int32_t>(reply->size());
  return kOk;
}

::testing::AssertionResult PirrelProbe::open() {
  const std::string placed = target_.stack.support_folder() + "/kvpirrelv1.so";
  std::filesystem::copy_file(KV_PIRREL_V1_STANDIN, placed, std::filesystem::copy_options::overwrite_existing);
  probe::external_load_pirrel_library();
  if (!probe::pirrel_library_loaded()) return ::testing::AssertionFailure() << "the library did not load";
  // RTLD_NOLOAD returns a handle only if this file is already loaded. The control record and the
  // handler set below therefore belong to the instance the product uses, not to a second copy with
  // its own variables.
  handle_ = dlopen(placed.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (handle_ == nullptr) return ::testing::AssertionFailure() << "not the copy the product loaded";
  auto& control =
      *reinterpret_cast<kvfake::FakePirrelControlEntry*>(dlsym(handle_, "kvfake_pirrel_control"))();
  // The device count, the version and the handler are in place before the enumeration below, which
  // may already ask the library for them.
  control.device_count = 1;
  // Hardware 1, firmware 1.02 for this architecture; the support folder holds no newer image.
  const std::uint8_t version[8] = {1, 1, 2, probe::eNorvid, 0, 0, 0, 0};
  std::copy(std::begin(version), std::end(version), control.versions[0]);
  reinterpret_cast<kvfake::FakePirrelSetExchangeHandlerEntry*>(
      dlsym(handle_, "kvfake_pirrel_set_exchange_handler"))(&PirrelProbe::exchange, this);
  transport::enumerate_usb_probe_library();
  // Discards the list made before this library was enumerated, so that the refresh builds one in
  // which its port can appear.
  transport::invalidate_port_list();
  transport::refresh_port_list();
  if (!transport::LOAD_PORT_DRIVER(kLibraryProbePort))
    return ::testing::AssertionFailure() << "the port driver did not load";
  // Loading the port is not proof enough: the same emulated target also answers through the libusb
  // probe, and a test could pass over the wrong driver.
  if (transport::usb_probe_driver() != transport::usbtethra_type_type::Usbtethra_PIRREL)
    return ::testing::AssertionFailure() << "the probe is not driven through the library";
  probe::RESET_CABLE();
  if (!probe::hs_error_good()) return ::testing::AssertionFailure() << "the cable reset found no probe";
  return ::testing::AssertionSuccess();
}

}  // namespace kv::testing
