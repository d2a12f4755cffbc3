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
#include "kv/host_records.h"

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
  DynEntry<void(u32)> init_session_number{*this, "init_session_number"};
  DynEntry<u8(callback_struct_type*, u32)> init_interface{*this, "init_interface", 0};
  DynEntry<u8()> close_interface{*this, "close_interface", 0};
  DynEntry<const char*()> copyright{*this, "copyright", nullptr};
  DynEntry<u16()> get_API_version{*this, "get_API_version", 0};
  DynEntry<u16()> get_sessionlib_version{*this, "get_sessionlib_version", 0};
  DynEntry<u8(u32, u32, u32, u32, const u8*, u8*)> put_block{*this, "put_block", 0};
  DynEntry<u8(u32, u32, u32, u32, u8*, u8*)> get_block{*this, "get_block", 0};
  SizedAccessEntry<u64(u32, u32, u32*)> read_64bit_value{*this, "read_64bit_value", 0};
  SizedAccessEntry<u32(u32, u32, u32*)> read_32bit_value{*this, "read_32bit_value", 0};
  SizedAccessEntry<u32(u32, u32, u32*)> read_16bit_value{*this, "read_16bit_value", 0};
  SizedAccessEntry<u32(u32, u32, u32*)> read_8bit_value{*this, "read_8bit_value", 0};
  SizedAccessEntry<void(u32, u32, u64, u32*)> write_64bit_value{*this, "write_64bit_value"};
  SizedAccessEntry<void(u32, u32, u32, u32*)> write_32bit_value{*this, "write_32bit_value"};
  SizedAccessEntry<void(u32, u32, u32, u32*)> write_16bit_value{*this, "write_16bit_value"};
  SizedAccessEntry<void(u32, u32, u32, u32*)> write_8bit_value{*this, "write_8bit_value"};
  DynEntry<u8(u32, u32, u32*)> get_mcu_register{*this, "get_mcu_register", 0};
  DynEntry<u8(u32, u32, u32)> set_mcu_register{*this, "set_mcu_register", 0};
  DynEntry<u32(u32, u8*)> read_data_byte{*this, "read_data_byte", kMemNoAccess};
  DynEntry<u32(u32, u16*)> read_data_word{*this, "read_data_word", kMemNoAccess};
  DynEntry<u32(u32, u32*)> read_data_long{*this, "read_data_long", kMemNoAccess};
  DynEntry<u32(u32, u16)> write_data_byte{*this, "write_data_byte", kMemNoAccess};
  DynEntry<u32(u32, u16)> write_data_word{*this, "write_data_word", kMemNoAccess};
  DynEntry<u32(u32, u32)> write_data_long{*this, "write_data_long", kMemNoAccess};
  DynEntry<u8(u32, u32*)> get_register{*this, "get_register", 0};
  DynEntry<u8(u32, u32)> set_register{*this, "set_register", 0};
  DynEntry<u32()> get_last_memory_status{*this, "get_last_memory_status", kMemNoAccess};
  DynEntry<u8()> target_step{*this, "target_step", 0};
  DynEntry<u8()> target_reset{*this, "target_reset", 0};
  DynEntry<u8()> target_halt{*this, "target_halt", 0};
  DynEntry<u8()> target_running{*this, "target_running", 0};
  DynEntry<u8()> target_resume{*this, "target_resume", 0};
  DynEntry<u32()> get_cycles{*this, "get_cycles", 0};
  DynEntry<u32()> get_target_state{*this, "get_target_state", kTargetStateNoChange};
  DynEntry<std::int32_t(const char*)> execute_command{*this, "execute_command", -1};
  DynEntry<std::int32_t(const char*)> execute_command_quiet{*this, "execute_command_quiet", -1};
  DynEntry<u8(u32)> menu_selected{*this, "menu_selected", 0};
  DynEntry<void()> disable_log_output{*this, "disable_log_output"};
  DynEntry<void()> enable_log_output{*this, "enable_log_output"};
  DynEntry<u8(u32, u32)> control_cache{*this, "control_cache", 0};
  DynEntry<u32(u32, u8*, u32, u32*)> read_bytes{*this, "read_bytes", kMemNoAccess};
  DynEntry<u32(u32, const u8*, u32, u32*)> write_bytes{*this, "write_bytes", kMemNoAccess};
  DynEntry<u8(char*, u32)> get_state_string{*this, "get_state_string", 0};
  DynEntry<u32()> start_download{*this, "start_download", 0};
  DynEntry<u32()> end_download{*this, "end_download", 0};
  DynEntry<u8(u32)> set_breakpoint{*this, "set_breakpoint", 0};
  DynEntry<u8(u32)> rem_breakpoint{*this, "rem_breakpoint", 0};
  DynEntry<u8(char*, char*, u16*, u32*, u32*, u8*)> get_MCU_info{*this, "get_MCU_info", 0};
  DynEntry<u8(std::int32_t)> FeaturesSupported{*this, "FeaturesSupported", 0};
  DynEntry<u8(u32, u8, void*)> special_features{*this, "special_features", 0};
  DynEntry<void(u32)> enable_test_interface{*this, "enable_test_interface"};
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
