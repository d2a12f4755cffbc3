// The session library as the server binds it: every other unit of the server
// reaches the target only through session_api(). An export the loaded
// library lacks stays unbound, and calling it gives the failure answer of the
// export (the answer it gives after an exception) without calling anything;
// a sized access that is missing sets its status word to MemNoAccess.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "kv/dyn_lib.h"
#define KV_SESSIONLIB_TYPES_ONLY
#include "kv/sessionlib_api.h"

namespace kv::gdbserver {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

inline constexpr u32 kMemNoAccess = 1;
inline constexpr u32 kTargetStateNoChange = 9;

// A sized access (access, address, [value,] status): unbound, it writes
// MemNoAccess to the status word when one is given.
template <typename Signature>
class SizedAccessEntry;

template <typename R, typename... Args>
class SizedAccessEntry<R(Args...)> : public DynEntry<R(Args...)> {
 public:
  using DynEntry<R(Args...)>::DynEntry;
  R operator()(Args... args) const {
    if (!this->bound()) mark_no_access(args...);
    return DynEntry<R(Args...)>::operator()(args...);
  }

 private:
  template <typename... Rest>
  static void mark_no_access(Rest... rest) {
    u32* status = std::get<sizeof...(Rest) - 1>(std::tuple<Rest...>(rest...));
    if (status != nullptr) *status = kMemNoAccess;
  }
};

// In bind order.
struct SessionApi : DynTable {
  DynEntry<sessionlib_init_session_number_fn> init_session_number{*this, "init_session_number"};
  DynEntry<sessionlib_init_interface_fn> init_interface{*this, "init_interface", 0};
  DynEntry<sessionlib_close_interface_fn> close_interface{*this, "close_interface", 0};
  DynEntry<sessionlib_copyright_fn> copyright{*this, "copyright", nullptr};
  DynEntry<sessionlib_get_API_version_fn> get_API_version{*this, "get_API_version", 0};
  DynEntry<sessionlib_get_sessionlib_version_fn> get_sessionlib_version{*this, "get_sessionlib_version", 0};
  DynEntry<sessionlib_put_block_fn> put_block{*this, "put_block", 0};
  DynEntry<sessionlib_get_block_fn> get_block{*this, "get_block", 0};
  SizedAccessEntry<sessionlib_read_64bit_value_fn> read_64bit_value{*this, "read_64bit_value", 0};
  SizedAccessEntry<sessionlib_read_32bit_value_fn> read_32bit_value{*this, "read_32bit_value", 0};
  SizedAccessEntry<sessionlib_read_16bit_value_fn> read_16bit_value{*this, "read_16bit_value", 0};
  SizedAccessEntry<sessionlib_read_8bit_value_fn> read_8bit_value{*this, "read_8bit_value", 0};
  SizedAccessEntry<sessionlib_write_64bit_value_fn> write_64bit_value{*this, "write_64bit_value"};
  SizedAccessEntry<sessionlib_write_32bit_value_fn> write_32bit_value{*this, "write_32bit_value"};
  SizedAccessEntry<sessionlib_write_16bit_value_fn> write_16bit_value{*this, "write_16bit_value"};
  SizedAccessEntry<sessionlib_write_8bit_value_fn> write_8bit_value{*this, "write_8bit_value"};
  DynEntry<sessionlib_get_mcu_register_fn> get_mcu_register{*this, "get_mcu_register", 0};
  DynEntry<sessionlib_set_mcu_register_fn> set_mcu_register{*this, "set_mcu_register", 0};
  DynEntry<sessionlib_read_data_byte_fn> read_data_byte{*this, "read_data_byte", kMemNoAccess};
  DynEntry<sessionlib_read_data_word_fn> read_data_word{*this, "read_data_word", kMemNoAccess};
  DynEntry<sessionlib_read_data_long_fn> read_data_long{*this, "read_data_long", kMemNoAccess};
  DynEntry<sessionlib_write_data_byte_fn> write_data_byte{*this, "write_data_byte", kMemNoAccess};
  DynEntry<sessionlib_write_data_word_fn> write_data_word{*this, "write_data_word", kMemNoAccess};
  DynEntry<sessionlib_write_data_long_fn> write_data_long{*this, "write_data_long", kMemNoAccess};
  DynEntry<sessionlib_get_register_fn> get_register{*this, "get_register", 0};
  DynEntry<sessionlib_set_register_fn> set_register{*this, "set_register", 0};
  DynEntry<sessionlib_get_last_memory_status_fn> get_last_memory_status{*this, "get_last_memory_status",
                                                                        kMemNoAccess};
  DynEntry<sessionlib_target_step_fn> target_step{*this, "target_step", 0};
  DynEntry<sessionlib_target_reset_fn> target_reset{*this, "target_reset", 0};
  DynEntry<sessionlib_target_halt_fn> target_halt{*this, "target_halt", 0};
  DynEntry<sessionlib_target_running_fn> target_running{*this, "target_running", 0};
  DynEntry<sessionlib_target_resume_fn> target_resume{*this, "target_resume", 0};
  DynEntry<sessionlib_get_cycles_fn> get_cycles{*this, "get_cycles", 0};
  DynEntry<sessionlib_get_target_state_fn> get_target_state{*this, "get_target_state", kTargetStateNoChange};
  DynEntry<sessionlib_execute_command_fn> execute_command{*this, "execute_command", -1};
  DynEntry<sessionlib_execute_command_quiet_fn> execute_command_quiet{*this, "execute_command_quiet", -1};
  DynEntry<sessionlib_menu_selected_fn> menu_selected{*this, "menu_selected", 0};
  DynEntry<sessionlib_disable_log_output_fn> disable_log_output{*this, "disable_log_output"};
  DynEntry<sessionlib_enable_log_output_fn> enable_log_output{*this, "enable_log_output"};
  DynEntry<sessionlib_control_cache_fn> control_cache{*this, "control_cache", 0};
  DynEntry<sessionlib_read_bytes_fn> read_bytes{*this, "read_bytes", kMemNoAccess};
  DynEntry<sessionlib_write_bytes_fn> write_bytes{*this, "write_bytes", kMemNoAccess};
  DynEntry<sessionlib_get_state_string_fn> get_state_string{*this, "get_state_string", 0};
  DynEntry<sessionlib_start_download_fn> start_download{*this, "start_download", 0};
  DynEntry<sessionlib_end_download_fn> end_download{*this, "end_download", 0};
  DynEntry<sessionlib_set_breakpoint_fn> set_breakpoint{*this, "set_breakpoint", 0};
  DynEntry<sessionlib_rem_breakpoint_fn> rem_breakpoint{*this, "rem_breakpoint", 0};
  DynEntry<sessionlib_get_MCU_info_fn> get_MCU_info{*this, "get_MCU_info", 0};
  DynEntry<sessionlib_FeaturesSupported_fn> FeaturesSupported{*this, "FeaturesSupported", 0};
  DynEntry<sessionlib_special_features_fn> special_features{*this, "special_features", 0};
  DynEntry<sessionlib_enable_test_interface_fn> enable_test_interface{*this, "enable_test_interface"};
};

// The bound table (every entry unbound while no library is loaded).
const SessionApi& session_api();

// Loads the library from `path` (immediate binding, RTLD_LOCAL) and binds
// every entry by name; the debug log gets "Failed to link: " + name for each
// missing one. False only when the library does not load.
bool bind_session_library(const std::string& path);
// Unbinds every entry and unloads the library; nothing when none is loaded.
void unbind_session_library();
bool session_library_loaded();

}  // namespace kv::gdbserver
