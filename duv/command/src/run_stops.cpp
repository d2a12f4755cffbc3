// Until the breakpoint tables join the build no address holds a breakpoint,
// watchpoint or counter.
#include "run_stops.h"

namespace kv::command::run_stops {

bool hardware_breakpoints_allowed() { return true; }
bool has_breakpoint(std::uint32_t) { return false; }
bool has_hardware_breakpoint(std::uint32_t) { return false; }
bool has_software_breakpoint(std::uint32_t) { return false; }
bool pass_count_reached(std::uint32_t) { return true; }
bool add_temporary_breakpoint(std::uint32_t) { return false; }
void remove_breakpoint(std::uint32_t) {}
void insert_stops() {}
void extract_stops() {}
void lift_software_breakpoint(std::uint32_t) {}
void replace_software_breakpoint(std::uint32_t) {}
void clear_watchpoint_hits() {}
bool report_preset_watchpoint(bool) { return false; }
bool counters_exist() { return false; }
bool has_counter(std::uint32_t) { return false; }
void clear_counter_hits() {}
void count_hit_at(std::uint32_t) {}
bool insert_counters() { return true; }
void restore_counters() {}
void lift_counter(std::uint32_t) {}
void replace_counter(std::uint32_t) {}
bool source_line_begins_at(std::uint32_t) { return false; }
std::optional<std::uint32_t> write_breakpoint_instruction(std::uint32_t) { return std::nullopt; }
void restore_code(std::uint32_t, std::uint32_t) {}

}  // namespace kv::command::run_stops
