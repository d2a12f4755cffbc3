// The Windows build's parallel ports (the port table's platform file, so in
// the transport's namespace): LPT bases from the kernel driver's BIOS
// table, or else from the port I/O kit, and the port cards 11 to 16 that the
// kernel driver's devices 1 to 6 map. Installing the port I/O drivers is
// allowed only when the user set STARTUP ALLOW_PORT_DRIVER_INSTALL.
#include <array>
#include <optional>

#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/parport/install_consent.h"
#include "kv/parport/kvdrv.h"
#include "kv/parport/kvport2.h"
#include "kv/parport/oscheck3.h"
#include "kv/parport/port_access_log.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"
#include "kv/transport/parallel_port_platform.h"
#include "kv/transport/port_table.h"
#include "kv/unit_state.h"

namespace kv::transport {
namespace {

constexpr std::int32_t kCardPortBase = 10;
constexpr std::int32_t kCardDevices = 6;

struct WindowsParallelPortsState {
  std::array<std::optional<parport::KvdrvRegions>, kCardDevices + 1> card_regions;
};

WindowsParallelPortsState& state() {
  static UnitState<WindowsParallelPortsState> s;
  return *s;
}

class PortLayerLog final : public parport::PortAccessLog {
 public:
  void trace(std::string_view text) override { debug_log(text); }
  void status_line(std::string_view text) override { write_status_line(text); }
};

void read_bios_bases(parport::LptBases& bases) {
  parport::kvdrv_open(1);
  parport::kvdrv_control();
  for (std::int32_t n = 1; n <= 3; ++n) {
    std::uint16_t base = 0;
    if (parport::kvdrv_read_bios_lpt_base(base, n) == parport::kKvdrvSuccess)
      bases[static_cast<std::size_t>(n - 1)] = base;
  }
}

void read_kit_bases(parport::LptBases& bases) {
  parport::kvport2_register_kit_service();
  parport::kvport2_read_lpt_bases(bases);
  parport::kvport2_close();
}

void open_cards() {
  for (std::int32_t n = 1; n <= kCardDevices; ++n) {
    std::optional<parport::KvdrvRegions>& regions = state().card_regions[static_cast<std::size_t>(n)];
    regions.reset();
    if (parport::kvdrv_open(n) == parport::kKvdrvSuccess) regions = parport::kvdrv_regions();
    set_detected_parallel_port(kCardPortBase + n, regions ? kPresentBaseAddress : 0);
  }
}

}  // namespace

void detect_platform_parallel_ports() {
  PortLayerLog log;
  parport::ScopedPortAccessLog scoped_log(log);
  parport::set_driver_install_allowed(
      GET_INI_BOOLEAN(settings_file_name(), "STARTUP", "ALLOW_PORT_DRIVER_INSTALL", false));
  parport::LptBases bases{};
  if (!parport::is_wow64_process()) read_bios_bases(bases);
  if (bases[0] == 0 && bases[1] == 0 && bases[2] == 0) read_kit_bases(bases);
  for (std::int32_t port = 1; port <= static_cast<std::int32_t>(bases.size()); ++port)
    set_detected_parallel_port(port, bases[static_cast<std::size_t>(port - 1)]);
  open_cards();
}

bool select_platform_parallel_card(std::int32_t port) {
  const std::int32_t n = port - kCardPortBase;
  if (n < 1 || n > kCardDevices) return false;
  const std::optional<parport::KvdrvRegions>& regions = state().card_regions[static_cast<std::size_t>(n)];
  if (!regions) return false;
  if (!parport::is_wow64_process()) parport::kvdrv_regions() = *regions;
  parport::kvdrv_write_region4(255);
  parport::kvdrv_write_region3(0xF0000000);
  return true;
}

}  // namespace kv::transport
