// The ARM back end's model of the target device: device settings from the
// device description, one settings record, one run-time record and one saved
// register cache per core, and the current core every operation applies to.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kv/short_str.h"
#include "kv/transport/pci_delays.h"

namespace kv::arm {

inline constexpr std::uint32_t kMaxCores = 10;
inline constexpr std::uint32_t kMaxInitWrites = 25;
inline constexpr std::uint32_t kMaxInvalidRanges = 25;
inline constexpr std::uint32_t kCoreRegisterCount = 128;
inline constexpr std::uint32_t kVectorRegisterCount = 4097;
inline constexpr std::uint8_t kDapProtocolJtag = 2;
inline constexpr std::uint8_t kDapProtocolSwd = 4;

enum arm_core_type : std::uint8_t {
  cortex_M0plus,
  cortex_M3,
  cortex_M4,
  cortex_M7,
  cortex_A,
  cortex_M0,
  cortex_A57,
  cortex_A53,
  corvu2,
  core_unknown
};
enum arm_arch_type : std::uint8_t { ARMv6, ARMv7, ARMv8, CORVUv2 };
enum processor_state : std::uint8_t {
  NotConnected,
  Halted,
  Running,
  Wait,
  Stop,
  VLPR,
  VLPW,
  VLPS,
  VLLSx_Exit
};
enum mode_arch_state_type : std::uint8_t { Armv8_USER_AARCH, Armv8_DEBUG_AARCH };
enum aarch_type : std::uint8_t { Armv8_AARCH64, Armv8_AARCH32 };
enum mem_type : std::uint8_t { PMH, DMB };
enum init_type : std::uint8_t {
  INIT_None,
  INIT_Brovik_Bootloader,
  INIT_After_Debug_Entry_and_Reset_Release,
  INIT_Norvid_NMI_Disable,
  INIT_Cypress_Acquire_Port4,
  INIT_Cypress_Acquire_Port5,
  INIT_Brovik_yarven12xx,
  INIT_silabs_quick_halt,
  INIT_Infineon_XMC1000
};
enum reset_type : std::uint8_t { hard_reset, soft_reset, all_resets };
enum reset_drive_type : std::uint8_t { reset_high, reset_low };
enum hard_reset_type : std::uint8_t {
  hard_reset_low_during_debug_entry,
  hard_reset_unsupported,
  hard_reset_toggle_before_debug_entry
};
enum soft_reset_type : std::uint8_t {
  soft_reset_unsupported,
  soft_reset_aircr,
  soft_reset_mdm,
  soft_reset_atmel
};
enum core_reset_type : std::uint8_t { core_reset_unsupported, core_reset_mode_entry };
enum low_power_mode_debug_support_type : std::uint8_t { kvlp_unsupported, kvlp_Wendrel, kvlp_Wendrel_50MHz };
enum low_power_mode : std::uint8_t { LP_None, LP_Wait, LP_Stop, LP_VLPR, LP_VLPW, LP_VLPS, LP_VLLSx_Exit };
enum multiCoreVectorCatchType : std::uint8_t { singleCore, multiCore };
enum unsecure_support_type : std::uint8_t {
  unsecure_unsupported,
  unsecure_Norvid_normal,
  unsecure_Norvid_FTMRE_RH,
  unsecure_Norvid_FTMRA,
  unsecure_SiliconLabs_AAP,
  unsecure_Cypress_Psoc4,
  unsecure_NordicSemi_nRF51,
  unsecure_NordicSemi_nRF52
};
enum memory_protection_supported_type : std::uint8_t {
  memory_protection_unsupported,
  memory_protection_Norvid_FAC
};
enum scan_format_type : std::uint8_t { JTAG, MScan };

struct init_write_type {
  std::uint32_t address = 0;
  std::uint32_t value = 0;
  std::uint32_t size = 0;
};

struct addr_range_endpoints {
  std::int32_t begin = 0;
  std::int32_t end = 0;
};

// Arrays marked 1-based keep an unused slot 0 so the numbers read as written.
struct armDeviceSettingsType {
  std::int32_t numcores = 1;
  hard_reset_type hard_reset = hard_reset_low_during_debug_entry;
  low_power_mode_debug_support_type low_power_support = kvlp_Wendrel;
  bool mdm_exists = true;
  std::uint8_t mdm_apsel = 1;
  unsecure_support_type unsecure_support = unsecure_Norvid_normal;
  soft_reset_type soft_reset = soft_reset_mdm;
  init_type init_support = INIT_None;
  std::int32_t num_init_writes = 0;
  std::array<init_write_type, kMaxInitWrites + 1> init_writes{};
  std::uint32_t boot_base_address = 0;
  bool uses_daisy_chain = false;
  std::uint32_t jtag_tap_num = 0;
  std::uint32_t jtag_numbits_pre_ir = 0;
  bool do_not_lower_shift_frequency_on_reset = false;
  bool cypress4_set_pump_frequency = false;
  std::uint32_t cypress4_sysreq_address = 0;
  std::uint32_t cypress4_sysarg_address = 0;
  std::uint32_t cypress_flash_macro_zero_size = 0;
  bool cypress_power_on_reset = false;
  multiCoreVectorCatchType multicore_vector_catch = singleCore;
  memory_protection_supported_type memory_protection = memory_protection_unsupported;
  bool no_memory_protection = true;
};

struct core_settings_type {
  arm_core_type core_type = cortex_M4;
  ShortStr255 core_name;
  std::uint8_t apsel = 0;
  std::uint8_t jtag_psel = 0;
  std::uint32_t ram_load_address = 0;
  std::int32_t num_hw_breakpoints = 0;
  std::int32_t num_invalid_ranges = 0;
  std::array<addr_range_endpoints, kMaxInvalidRanges + 1> invalid_ranges{};
  std::uint32_t debug_base = 0;
  std::uint32_t cti_base = 0;
  std::uint32_t scs_base = 0;
  std::uint32_t dwt_base = 0;
  std::uint32_t fpb_base = 0;
  std::uint32_t trace_base = 0;
  bool debug_enabled = false;
  std::uint32_t fpb_revision = 0;
  core_reset_type core_reset = core_reset_unsupported;
  std::array<std::uint32_t, 10> reset_params{};
  bool vector_catch_disabled = false;
  std::uint8_t apu_core_num = 0;
  std::uint8_t corvu_cu_lo = 0;
  std::uint8_t corvu_num_cu = 0;
  std::uint8_t vu_value = 0;
  std::uint32_t cached_csw = 0;  // 0: not yet known
};

// The field below shares the enumeration's name.
using processor_state_type = processor_state;

struct coreRunTimeVariablesType {
  bool components_discovered = false;
  mode_arch_state_type mode_arch_state = Armv8_DEBUG_AARCH;
  std::uint64_t saved_sctlr = 0;
  std::uint64_t saved_scr = 0;
  bool raised_to_el3 = false;
  aarch_type debug_aarch = Armv8_AARCH64;
  aarch_type user_aarch = Armv8_AARCH64;
  processor_state_type processor_state = NotConnected;
};

struct cached_register {
  std::uint64_t value = 0;
  bool dirty = false;
  bool valid = false;
};

struct core_state_registers_type {
  std::array<cached_register, kCoreRegisterCount> core{};
  std::array<cached_register, kVectorRegisterCount> vector{};
};

// Raised when a core does not complete an instruction or DCC transfer in time.
class EInstructionTimeout : public std::runtime_error {
 public:
  explicit EInstructionTimeout(const std::string& message) : std::runtime_error(message) {}
};

armDeviceSettingsType& arm_device_settings();
// Core n, 1..kMaxCores; any other n is logged and refused with CommandException.
core_settings_type& core_settings(std::uint32_t n);
coreRunTimeVariablesType& core_runtime(std::uint32_t n);
core_state_registers_type& core_registers(std::uint32_t n);
// The records of the current core.
core_settings_type& current_core_settings();
coreRunTimeVariablesType& current_core_runtime();

std::uint32_t current_pc();
void set_current_pc(std::uint32_t pc);
// 2 JTAG, 4 SWD.
std::uint8_t dap_protocol();
void set_dap_protocol(std::uint8_t protocol);
bool dap_is_swd();
bool component_discovery_pending();
void set_component_discovery_pending(bool pending);
transport::pci_delay_structure& low_power_shift_delays();

// Reads the PC of a halted core with debug enabled; installed by the per-core
// dispatch (without one the PC stays as it is).
using ArmReadPcHook = std::uint32_t (*)();
void set_arm_read_pc_hook(ArmReadPcHook hook);

// The back end's switch to core n, which select_core (kv/current_core.h) has
// made current: refreshes current_pc from n's saved PC, else from the target
// when n is halted with debug enabled.
void arm_select_core(std::uint32_t n);
// A name that is none of the known core types gives core_unknown and the
// status line "Error - unknown core type: <name>".
arm_core_type arm_core_type_from_name(std::string_view text);
arm_arch_type arm_get_arch();
arm_arch_type arch_of_core_type(arm_core_type type);
bool is_cortex_m_type(arm_core_type type);

void arm_set_default_device_settings();
void reset_core_state_table();
void arm_reset_backend_state();
void invalidate_saved_registers();

// Device-name lists that select the unsecure and low-power variants of the
// defaults; filled by the Cortex-M connect unit (empty: no variant applies).
struct DeviceNameLists {
  std::vector<std::string> ftmre_rh;
  std::vector<std::string> ftmra;
  std::vector<std::string> low_power_50mhz;
};
void set_default_device_name_lists(DeviceNameLists lists);
// The name of the selected device (empty: none); installed by the debugger API.
void set_selected_device_name(std::string_view name);

// Library start-up and shut-down of the back end (the debug library's
// assembly runs the start-up).
void init_arm_core_unit();
void finalize_arm_core_unit();

bool dword_less_than(std::int32_t a, std::int32_t b);
bool dword_greater_than(std::int32_t a, std::int32_t b);
bool dword_in_range(std::int32_t a, std::int32_t low, std::int32_t high);

}  // namespace kv::arm
