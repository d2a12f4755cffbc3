/*
 * Lists the command-line options and finds the row that an argument belongs to. A row joins the
 * option's text with its handler and a description, which is empty for some. The lookup cuts each
 * row's text down to its key and takes the first key that begins the argument, ignoring case. The
 * handler's result then steers start-up: empty means carry on, a number is the exit code to end
 * with.
 */
#include "kv/gdbserver/option_table.h"

#include <array>

#include "kv/gdbserver/command_line.h"
#include "kv/kstring.h"

namespace kv::gdbserver {
namespace {

// Lets an option be recognised and change nothing, so that its presence does not count as an
// unknown argument.
OptionOutcome no_effect(const std::string&) { return std::nullopt; }

// Row order decides a match: "-outputdebugfiletimed" before its prefix
// "-outputdebugfile", "-devicelist" before "-device=".
constexpr std::array<OptionRow, 32> kOptions{{
    {"/eoe", no_effect, ""},
    {"/crp", no_effect, ""},
    {"-devicelist", list_devices, "Displays valid device name list and terminates"},
    {"-device=n", select_device, "Specify the device name being debugged"},
    {"-startserver", request_server_start, "Start the server listening for a connection from GDB"},
    {"-serverport=n", set_server_port, "Server TCP/IP port number is n (by default 7224)"},
    {"-useexternalip", use_external_address,
     "Server TCP/IP IP address is the PCs IP address (instead of localhost)"},
    {"-serverip=n", set_server_address, "Server TCP/IP IP address is nnn.nnn.nnn.nnn"},
    {"-showhardware", show_hardware, "Shows list of autodetected Kelvane debug hardware/ports"},
    {"-interface=n", set_interface, "Specify Kelvane hardware interface"},
    {"-port=n", set_port, "Choose hardware number/ip/name/serialnumber n. Default is USB1"},
    {"-attachonly", warn_attach_only, "Do not reset the device on connection (default OFF)"},
    {"-speed=n", set_speed, "Shift frequency is n KHz. Default is 5000 KHz."},
    {"-usejtag", use_jtag, "Sets the communication style to JTAG. (default OFF)"},
    {"-resetdelay=n", set_reset_delay, "Delay n milliseconds after reset."},
    {"-showflashstatus", no_effect, "Show flash programming dialog during programming"},
    {"-verbose", no_effect, "Displays messages of the debug and communications session"},
    {"-getportlist", list_ports, ""},
    {"-singlesession", request_single_session,
     "GDB Server will automatically close after GDB client disconnects"},
    {"-configfile=config.ini", select_configuration_file, "Specify an ini file to read settings from."},
    {"-corenum", set_core_number, "Sets current device core. (defaults to 0)"},
    {"-gdbmiport=n", set_gdbmi_port, "Enables GDB/MI interface, using port number n"},
    {"-kernel=OS", set_kernel, "Enables kernel aware debugging for the specified OS. (Eg. freertos)"},
    {"-displayerrormessage=", display_error_message, ""},
    {"-uncensorpassword=n", refuse_uncensor, "Attempts to uncensor processor with password n (hexadecimal)"},
    {"-outputdebugfiletimed", open_timed_debug_log, ""},
    {"-outputdebugfile", open_debug_log, ""},
    {"-flashobjectfile=n", set_flash_object_file, ""},
    {"-quitafterprogramming", quit_after_programming, ""},
    {"-runafterprogramming", run_after_programming, ""},
    {"-programmingtype=n", set_programming_type, ""},
    {"-createhalberdimage", no_effect, ""},
}};

}  // namespace

// The span refers to a constant with static storage, so it stays valid for the whole run.
std::span<const OptionRow> option_table() { return kOptions; }

// The key runs up to and including the equals sign, and what follows is only a placeholder:
// "-port=n" gives "-port=" and "-configfile=config.ini" gives "-configfile=". A row without the
// sign, such as "-usejtag", is its own key.
std::string_view option_key(const OptionRow& row) {
  const std::size_t equals = row.text.find('=');
  // Keeping the sign makes it compulsory: a bare "-port" does not match "-port=". "-corenum" has
  // no sign in its row, so "-corenum=1" matches by its beginning and the handler has to find the
  // value itself.
  return equals == std::string_view::npos ? row.text : row.text.substr(0, equals + 1);
}

// Only the beginning is compared, so "-PORT=usb2" finds the "-port=n" row, and "-verbosely" is
// taken as "-verbose". The result points into the table and stays valid; it is null when no key
// fits, as for a bare "-device".
const OptionRow* matching_option(std::string_view argument) {
  // Upper-casing both sides matches as the lower-cased argument would.
  const std::string folded = upper_case(argument);
  for (const OptionRow& row : kOptions)
    if (folded.starts_with(upper_case(option_key(row)))) return &row;
  return nullptr;
}

}  // namespace kv::gdbserver
