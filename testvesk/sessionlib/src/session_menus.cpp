/*
 * Builds the session's part of the host menu and runs the handler when the user picks an entry.
 * Each menu change goes through Config_Menu_Command, which sends a request over the Java link and
 * gets back a handle; if the entry has a handler, the handle is stored with it in one shared
 * table. A later selection arrives with that handle and is looked up there. The table is emptied
 * when the host confirms the removal of all entries, which add_session_menus requests before it
 * builds the menu anew.
 */
#include "session_menus.h"

#include <array>
#include <string>

#include "export_frame.h"
#include "kv/host_link_library.h"
#include "kv/host_record_binding.h"
#include "kv/javalink.h"
#include "kv/kstring.h"
#include "kv/session/device_database.h"
#include "kv/session/session_core.h"
#include "kv/session/session_menu_hooks.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"
#include "session_expert_programmer.h"
#include "session_mode_selection.h"

namespace kv::sessionlib {
namespace {

namespace core_ns = kv::session;
using namespace kv::hostlink;

// The warning number of a menu handler's exception.
constexpr std::uint32_t kMenuKv = 24;
// The request number and its version open each menu request, in this order. A reply is accepted
// only if its first word equals kMenuReplyOk.
constexpr std::uint16_t kMenuRequest = 48;
constexpr std::uint16_t kMenuRequestVersion = 1;
constexpr std::uint16_t kMenuReplyOk = 1;
constexpr std::size_t kCaptionLimit = 255;

// The user value is handed back to the handler on selection, so one handler can serve several
// entries.
struct MenuEntry {
  std::uint32_t handle;
  std::uint32_t user_value;
  MenuHandler handler;
};

// Only the first count entries are valid. Emptying the table just resets count, and the old
// contents stay in the array until they are overwritten.
struct MenuState {
  std::array<MenuEntry, kMenuHandlerCapacity> entries{};
  std::size_t count = 0;
  std::uint32_t first_entry_handle = 0;
};

MenuState& menus() {
  static UnitState<MenuState> state;
  return *state;
}

constexpr std::array<const char*, 13> kOperationNames = {
    "MenuAddEntry",     "MenuRemove",      "MenuRemoveAll",     "MenuChangeString", "MenuItemEnabled",
    "MenuItemDisabled", "MenuItemChecked", "MenuItemUnchecked", "MenuAddSeparator", "MenuAddSubmenu",
    "MenuSetName",      "MenuTest1",       "MenuTest2"};

std::string operation_name(menu_command_type operation) {
  const auto index = static_cast<std::uint32_t>(operation);
  // The conversion to unsigned makes a negative operation a huge index, so one comparison catches
  // both ends. Operation 12 is "MenuTest2", while 13 is logged as the number.
  return index < kOperationNames.size() ? kOperationNames[index] : std::to_string(operation);
}

void log_menu_call(std::string_view prefix, menu_command_type operation, std::uint32_t parent,
                   std::string_view caption, std::uint32_t answer) {
  debug_log(std::string(prefix) + "Config_Menu_Command(" + operation_name(operation) + "," +
            hex_long(parent).str() + ",'" + std::string(caption) + "')=" + hex_long(answer).str());
}

// A full table loses only the handler: the host already shows the entry and the caller still gets
// its handle, but selecting it will find nothing to run.
void remember_handler(std::uint32_t handle, std::uint32_t user_value, MenuHandler handler) {
  MenuState& s = menus();
  if (s.count == s.entries.size()) {
    debug_log("Menu handler table full: handler of " + hex_long(handle).str() + " not kept.");
    return;
  }
  s.entries[s.count++] = {handle, user_value, handler};
}

const core_ns::DeviceRecord* selected_device() {
  return core_ns::device_by_number(static_cast<std::int32_t>(core_ns::session_core().Current_device_number));
}

// True means that menu selections are to be dropped. Closing is enough by itself; a fatal error
// counts only when both a mode and a device are selected, so without them the menu still works
// after an error.
bool session_going() {
  const core_ns::SessionCore& core = core_ns::session_core();
  const bool selected = core.current_debug_mode != core_ns::NONE && selected_device() != nullptr;
  return core.closing || (core_ns::vesk_fatal_error() && selected);
}

// A range test that relies on the named modes lying between FULLSIM and DUV in the enumeration. A
// new mode placed outside that range would appear in the menus without a name.
bool mode_named(core_ns::current_debug_mode_type mode) {
  return mode >= core_ns::FULLSIM && mode <= core_ns::DUV;
}

// The mode whose library "Connect..." would load for the host's core mode; NONE for simulators.
core_ns::current_debug_mode_type connect_mode(std::uint32_t core_mode) {
  // The host's core mode is reduced to the kind of library it needs: arm_duv gives DUV and
  // quelv_ics_vemtorserial gives ICS. A core mode not listed here gets no "Connect..." entry.
  switch (core_mode) {
    case core_ns::quelv_duv_vemtorserial:
    case core_ns::quelv_duv_halberdtethra:
    case core_ns::zunfo_duv:
    case core_ns::pikra_duv:
    case core_ns::arm_duv:
    case core_ns::ppcnexus_duv:
    case core_ns::dravin_duv:
    case core_ns::dsc_duv:
      return core_ns::DUV;
    case core_ns::quelv_ics_vemtorserial:
    case core_ns::quelv_ics_halberdtethra:
      return core_ns::ICS;
    default:
      return core_ns::NONE;
  }
}

// Every mode but DUV selects the simulation library, so the caller must rule out NONE first, as
// add_session_menus does.
std::string_view library_named_for(const core_ns::DeviceRecord& device,
                                   core_ns::current_debug_mode_type mode) {
  return text_of(mode == core_ns::DUV ? device.in_circuit_debug_library
                                      : device.in_circuit_simulation_library);
}

}  // namespace

std::uint32_t Config_Menu_Command(menu_command_type operation, std::uint32_t parent, std::string_view caption,
                                  std::uint32_t user_value, MenuHandler handler) {
  // Cut before sending and logging, so both show the same caption; of 300 characters the first 255
  // remain.
  caption = caption.substr(0, kCaptionLimit);
  javalink_begin_request();
  javalink_put_word(kMenuRequest);
  javalink_put_word(kMenuRequestVersion);
  javalink_put_long(static_cast<std::uint32_t>(operation));
  javalink_put_long(parent);
  javalink_put_string(caption);
  // An inactive link is noticed before the transmit, which is then skipped. This and the two later
  // failures return 0, so a caller cannot tell them apart except by the number in the log line.
  if (!javalink_active() || !KV_Javalink_Transmit()) {
    log_menu_call("ERROR CALLING ADD MENU 1!!!!! :", operation, parent, caption, 0);
    return 0;
  }
  std::uint16_t status = 0;
  // The reply must be read in the order in which it is laid out: the status word first, then the
  // handle. On a bad status the logged number is that status and not a handle.
  if (!javalink_get_word(status) || status != kMenuReplyOk) {
    log_menu_call("ERROR CALLING ADD MENU 2!!!!! :", operation, parent, caption, status);
    return 0;
  }
  std::uint32_t handle = 0;
  if (!javalink_get_long(handle)) {
    log_menu_call("ERROR CALLING ADD MENU 3!!!!! :", operation, parent, caption, 0);
    return 0;
  }
  log_menu_call("CALLBACK:", operation, parent, caption, handle);
  // The table changes only after the host has confirmed the command. If a removal fails, the old
  // entries may still be on screen and their handlers stay reachable.
  if (operation == MenuRemoveAll) menus().count = 0;
  if ((operation == MenuAddEntry || operation == MenuAddSubmenu) && handler != nullptr)
    remember_handler(handle, user_value, handler);
  return handle;
}

// Entry for callers that pass plain 32-bit integers and untyped pointers. The caption must point
// to a short string, not to zero-terminated text, and null stands for an empty caption. Handles
// above 0x7FFFFFFF appear negative here but keep their bits through the casts.
std::int32_t config_menu_callback(std::int32_t operation, std::int32_t parent, const void* caption,
                                  std::int32_t user_value, void* handler) {
  const std::string_view text =
      caption != nullptr ? text_of(*static_cast<const kv_short_string_255*>(caption)) : std::string_view();
  return static_cast<std::int32_t>(
      Config_Menu_Command(static_cast<menu_command_type>(operation), static_cast<std::uint32_t>(parent), text,
                          static_cast<std::uint32_t>(user_value), reinterpret_cast<MenuHandler>(handler)));
}

std::size_t menu_handler_count() { return menus().count; }

bool menu_selected(std::uint32_t handle) {
  debug_log("menu_selected");
  // A dropped selection still answers true, as does one without a handler, so the result does not
  // say whether a handler ran.
  if (session_going()) return true;
  const MenuState& s = menus();
  // The search runs from the newest entry to the oldest, so if the host gives out a handle twice
  // the latest handler wins.
  for (std::size_t i = s.count; i > 0; --i) {
    const MenuEntry& entry = s.entries[i - 1];
    if (entry.handle != handle) continue;
    // A handler may rebuild the menus and so change this table. That does no harm because the
    // function returns without looking at the entry again.
    entry.handler(entry.user_value, handle);
    debug_log("Menu Handler has been called.");
    return true;
  }
  debug_log("No Menu Handler.");
  return true;
}

bool external_menu_selected(std::uint32_t handle) {
  // Stops a selection that arrives while another routine is still running, for instance from a
  // dialog that a handler has opened. It is dropped, not queued.
  if (in_routine()) {
    debug_log("EXTERNAL_CALL_MENU_SELECTED: IGNORED (ALREADY IN ROUTINE)");
    return false;
  }
  try {
    // The mark lives only inside the try block, so it is destroyed before the catch block reports
    // an exception. False then means that the handler did not finish.
    InRoutineMark mark(true);
    return menu_selected(handle);
  } catch (...) {
    report_caught_exception(kMenuKv);
    return false;
  }
}

void add_session_menus() {
  const core_ns::SessionCore& core = core_ns::session_core();
  debug_log("ADD_UNIT_VESK_MENUS : Start of Routine");
  // Must come before the first entry is added: it clears the host's menu and the handler table
  // together, so repeated calls do not pile up entries.
  remove_session_menus();
  const core_ns::DeviceRecord* device = selected_device();
  const core_ns::current_debug_mode_type mode = core.current_debug_mode;
  const std::string requested =
      device != nullptr ? std::string(text_of(device->requested_name)) : std::string();
  const std::string short_mode =
      mode_named(mode) ? core_ns::debug_mode_short_name(mode).str() : std::string();
  Config_Menu_Command(
      MenuSetName, 0,
      "Menu" + std::to_string(host_link_session_number()) + " : " + requested + " " + short_mode, 0, nullptr);
  debug_log("Current_Device_Number = " + std::to_string(core.Current_device_number));
  debug_log("Devices_flat_list.Numitems = " + std::to_string(core_ns::device_count()));
  std::string first = "Device : Unselected";
  if (device != nullptr)
    first = "Mode : " + requested + (mode_named(mode) ? " " + core_ns::debug_mode_long_name(mode).str() : "");
  // The handle is kept so that rename_first_menu_entry can change this caption later. With a null
  // handler the entry is only a display line, and selecting it runs nothing.
  menus().first_entry_handle = Config_Menu_Command(MenuAddEntry, 0, first, 0, nullptr);
  Config_Menu_Command(MenuAddSeparator, 0, "", 0, nullptr);
  debug_log("Architectures.Numitems = " + std::to_string(core_ns::cpu_types().size()));
  // Without a device the menu ends here, with its name, the "Device : Unselected" line and the
  // separator. The steps below use the device record.
  if (device == nullptr) return;
  Config_Menu_Command(MenuItemChecked, static_cast<std::uint32_t>(device->menu_handle), "", 0, nullptr);
  const core_ns::current_debug_mode_type connect = connect_mode(core.core_mode);
  // Offered only while no mode is selected and the device names a library for the mode found. That
  // mode travels as the user value, so select_debug_mode learns from it what to connect: for
  // arm_duv it receives DUV.
  if (mode == core_ns::NONE && connect != core_ns::NONE && !library_named_for(*device, connect).empty())
    Config_Menu_Command(MenuAddEntry, 0, "Connect...", connect, &select_debug_mode);
  if (expert_programmer_available())
    Config_Menu_Command(MenuAddEntry, 0, "Start Expert Mode Programmer...", kExpertProgrammerEntry,
                        &expert_mode_programmer);
}

void remove_session_menus() { Config_Menu_Command(MenuRemoveAll, 0, "", 0, nullptr); }

// Needs an earlier add_session_menus, which stores the handle used here.
void rename_first_menu_entry(std::string_view caption) {
  Config_Menu_Command(MenuChangeString, menus().first_entry_handle, caption, 0, nullptr);
}

// The session core reaches these three routines through the hooks, so this has to run before it
// first asks for a menu change.
void install_session_menu_hooks() {
  core_ns::set_session_menu_hooks({&add_session_menus, &remove_session_menus, &rename_first_menu_entry});
}

}  // namespace kv::sessionlib
