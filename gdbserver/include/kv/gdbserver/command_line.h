// The command line of the server: each argument goes to the handler of its
// option, which fills the server options and the target settings.
#pragma once

#include <string>
#include <vector>

#include "kv/gdbserver/option_table.h"

namespace kv::gdbserver {

// Echoes the arguments ("Command line arguments: ", a password shown as "*"),
// records them for the settings requests and runs their handlers in order.
// An answer means the program ends now with that exit code.
OptionOutcome parse_command_line(const std::vector<std::string>& arguments);

// The valid options with their help texts and the launch example.
void print_usage();

// The handlers of the option table.
OptionOutcome list_devices(const std::string& argument);
OptionOutcome select_device(const std::string& argument);
OptionOutcome request_server_start(const std::string& argument);
OptionOutcome set_server_port(const std::string& argument);
OptionOutcome use_external_address(const std::string& argument);
OptionOutcome set_server_address(const std::string& argument);
OptionOutcome show_hardware(const std::string& argument);
OptionOutcome set_interface(const std::string& argument);
OptionOutcome set_port(const std::string& argument);
OptionOutcome warn_attach_only(const std::string& argument);
OptionOutcome set_speed(const std::string& argument);
OptionOutcome use_jtag(const std::string& argument);
OptionOutcome set_reset_delay(const std::string& argument);
OptionOutcome list_ports(const std::string& argument);
OptionOutcome request_single_session(const std::string& argument);
OptionOutcome select_configuration_file(const std::string& argument);
OptionOutcome set_core_number(const std::string& argument);
OptionOutcome set_gdbmi_port(const std::string& argument);
OptionOutcome set_kernel(const std::string& argument);
OptionOutcome display_error_message(const std::string& argument);
OptionOutcome refuse_uncensor(const std::string& argument);
OptionOutcome open_timed_debug_log(const std::string& argument);
OptionOutcome open_debug_log(const std::string& argument);
OptionOutcome set_flash_object_file(const std::string& argument);
OptionOutcome quit_after_programming(const std::string& argument);
OptionOutcome run_after_programming(const std::string& argument);
OptionOutcome set_programming_type(const std::string& argument);

}  // namespace kv::gdbserver
