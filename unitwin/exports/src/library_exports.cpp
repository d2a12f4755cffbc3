// Versions, the link state, the debug file and the host link's identifier.
#include <mutex>
#include <string_view>

#include "kv/shared_probe_registry.h"
#include "kv/trace_log.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/export_guards.h"
#include "probeport.h"
#include "probeport_api_lock.h"

using namespace kv::unitwin::export_detail;

namespace {

constexpr std::string_view kVersionNumber = "6.83.00.00";
constexpr const char* kVersionText =
    "Zunfo BDM Interface Libraries Version 6.83.00.00 (http://www.kelvane.example)";
constexpr std::size_t kMaxPathLength = 255;

constexpr std::uint16_t digit(char c) { return static_cast<std::uint16_t>(c - '0'); }
// "6.83.00.00": first digit x 100 + third character x 10 + fourth character.
constexpr std::uint16_t kDllVersion =
    digit(kVersionNumber[0]) * 100 + digit(kVersionNumber[2]) * 10 + digit(kVersionNumber[3]);
static_assert(kDllVersion == 683);

std::uint16_t cable_version() {
  const kv::unitwin::InterfaceRevision& r = kv::unitwin::interface_revision();
  return static_cast<std::uint16_t>(r.major * 100 + r.minor);
}

bool printable(std::string_view text) {
  for (char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

}  // namespace

extern "C" {

const char* version(void) { return kVersionText; }
uint16_t get_dll_version(void) { return kDllVersion; }
uint16_t get_cable_version(void) { return cable_version(); }
uint16_t read_cable_version(void) { return cable_version(); }

// The older cables kept a mark here that nothing reads; the library keeps none.
void check_revB_cable_or_later(void) {}

uint8_t check_cable_error(void) { return kv::unitwin::HS_ERROR() == 0 ? 1 : 0; }

// A path longer than the library keeps is refused, not cut into another path.
void open_debug_file(const char* path) {
  catch_all_guard([path] {
    const std::optional<std::string_view> text = host_text(path, kMaxPathLength);
    if (!text) return;
    const std::lock_guard<std::mutex> hold(kv::unitwin::api_lock());
    kv::open_debug_log_file(*text);
  });
}

void close_debug_file(void) {
  catch_all_guard([] {
    const std::lock_guard<std::mutex> hold(kv::unitwin::api_lock());
    kv::debug_log("");
    kv::debug_log("Closing File.");
    kv::debug_log("");
    kv::close_debug_log();
  });
}

// Other processes read the identifier: printable text of the field's size only.
uint32_t put_corba_identifier(const char* identifier) {
  return catch_all_guard<uint32_t>(0, OnFailure::keep_link, [identifier]() -> uint32_t {
    const std::optional<std::string_view> text =
        host_text(identifier, kv::registry::kSharedIdentifierFieldSize - 1);
    if (!text || !printable(*text)) {
      kv::debug_log("PUT_CORBA_IDENTIFIER : REFUSED - not printable text of at most 799 characters");
      return 0;
    }
    return kv::registry::write_shared_memory_string(*text, kv::registry::kSharedIdentifierOffset,
                                                    kv::registry::kSharedIdentifierFieldSize);
  });
}

}  // extern "C"
