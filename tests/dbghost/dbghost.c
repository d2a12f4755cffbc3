/* dbghost: a host of libdebugcore written in plain C, the way an IDE plug-in
 * is one. It fills the two records that the library shares with its host,
 * loads the library with RTLD_LOCAL, binds the exports by name and runs one
 * scenario against the emulated probe with the Cortex-M4 running kvfw_m4:
 *
 *   dbghost LIBRARY swd        connect over SWD, commands, release and retake
 *   dbghost LIBRARY jtag       the same over JTAG
 *   dbghost LIBRARY unplugged  give up with the probe unplugged, then connect
 *
 * Every check prints one line; the exit status is 0 when all of them held. */
#define _XOPEN_SOURCE 700

#include <dlfcn.h>
#include <ftw.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "kv/debugcore_api.h"
#include "kv/host_records.h"
#include "probe_rig.h"

/* The records as this host lays them out, checked against the numbers the
 * library documents rather than against its header alone. */
_Static_assert(sizeof(callback_struct_type) == 120, "callback record");
_Static_assert(offsetof(callback_struct_type, log_output) == 0, "log output slot");
_Static_assert(offsetof(callback_struct_type, write_setting) == 16, "settings write slot");
_Static_assert(offsetof(callback_struct_type, read_setting) == 24, "settings read slot");
_Static_assert(offsetof(callback_struct_type, get_folder) == 32, "folder slot");
_Static_assert(offsetof(callback_struct_type, javalink_connected) == 48, "Java-link query slot");
_Static_assert(offsetof(callback_struct_type, javalink_exchange) == 64, "Java-link exchange slot");
_Static_assert(offsetof(callback_struct_type, vesk_data_struct_ptr) == 112, "state record slot");
_Static_assert(sizeof(vesk_data_struct) == 1399, "interface-state record");
_Static_assert(offsetof(vesk_data_struct, suppress_output) == 0, "mute byte");
_Static_assert(offsetof(vesk_data_struct, architecture_name) == 1, "architecture name");
_Static_assert(offsetof(vesk_data_struct, field_257) == 257, "field 257");
_Static_assert(offsetof(vesk_data_struct, exception_flag) == 282, "exception flag");
_Static_assert(offsetof(vesk_data_struct, device) == 287, "device pointer");
_Static_assert(offsetof(vesk_data_struct, cache_valid) == 297, "cache procedures");
_Static_assert(offsetof(vesk_data_struct, current_architecture_type) == 329, "architecture type");
_Static_assert(offsetof(vesk_data_struct, trim_reference_frequency) == 374, "trim reference frequency");
_Static_assert(offsetof(vesk_data_struct, trim_target_frequency) == 414, "trim target frequency");
_Static_assert(offsetof(vesk_data_struct, ask_before_unsecure) == 1202, "unsecure question");
_Static_assert(offsetof(vesk_data_struct, partition_param) == 1204, "partition parameter");
_Static_assert(offsetof(device_struct_type, device_name) == 8, "device name");

#define MAX_SETTINGS 256
#define TEXT_SIZE 256
#define JAVALINK_HEADER 23
#define ASSISTANT_GIVE_UP 4

struct setting {
  char section[TEXT_SIZE];
  char key[TEXT_SIZE];
  char value[TEXT_SIZE];
};

static struct {
  struct setting settings[MAX_SETTINGS];
  int setting_count;
  int setting_writes;
  int status_lines;
  int init_true_lines;
  int init_false_lines;
  int assistant_requests;
  char folder[TEXT_SIZE];
  int failures;
} host;

static struct {
  init_interface_fn* init_interface;
  close_interface_fn* close_interface;
  execute_command_fn* execute_command;
  internal_refresh_cpu_values_fn* internal_refresh_cpu_values;
  get_cycles_fn* get_cycles;
  save_connection_information_to_ini_fn* save_connection_information_to_ini;
  load_connection_information_from_ini_fn* load_connection_information_from_ini;
  show_communication_dialog_fn* show_communication_dialog;
  control_cache_fn* control_cache;
  debug_add_low_level_menus_fn* debug_add_low_level_menus;
  HTITSE_Initialize_fn* HTITSE_Initialize;
  HTITSE_Close_fn* HTITSE_Close;
  HTITSE_Enable_fn* HTITSE_Enable;
  HTITSE_Update_fn* HTITSE_Update;
  special_features_fn* special_features;
} api;

static void check(int held, const char* what, ...) {
  va_list args;
  va_start(args, what);
  printf("%s: ", held ? "ok  " : "FAIL");
  vprintf(what, args);
  printf("\n");
  va_end(args);
  if (!held) ++host.failures;
}

static void copy_text(char* to, const char* from) {
  strncpy(to, from, TEXT_SIZE - 1);
  to[TEXT_SIZE - 1] = '\0';
}

/* ---- the host's callbacks ---- */

static struct setting* find_setting(const char* section, const char* key) {
  for (int i = 0; i < host.setting_count; ++i)
    if (strcasecmp(host.settings[i].section, section) == 0 && strcasecmp(host.settings[i].key, key) == 0)
      return &host.settings[i];
  return NULL;
}

static void store_setting(const char* section, const char* key, const char* value) {
  struct setting* s = find_setting(section, key);
  if (s == NULL && host.setting_count < MAX_SETTINGS) {
    s = &host.settings[host.setting_count++];
    copy_text(s->section, section);
    copy_text(s->key, key);
  }
  if (s != NULL) copy_text(s->value, value);
}

static uint8_t log_output(const char* text) {
  printf("host output: %s%s", text, strchr(text, '\n') ? "" : "\n");
  if (text[0] == 'U') ++host.status_lines;
  return 1;
}

static void write_setting(const char* section, const char* key, const char* value) {
  ++host.setting_writes;
  store_setting(section, key, value);
}

static void read_setting(const char* section, const char* key, int32_t max_length, char* buffer) {
  const struct setting* s = find_setting(section, key);
  if (s == NULL) return; /* the default stays in the buffer */
  strncpy(buffer, s->value, (size_t)max_length);
  buffer[max_length] = '\0';
}

static const char* get_folder(void) { return host.folder; }

static uint8_t javalink_connected(void) { return 1; }

static uint32_t big_endian_32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

/* Answers the connection assistant with "give up"; other requests get no answer. */
static void javalink_exchange(uint8_t* reply, uint8_t* request) {
  static const uint8_t assistant[] = {0, 17, 0, 2};
  static const uint8_t give_up[] = {0, 17, 0, 2, ASSISTANT_GIVE_UP, 0, 0, 5, 0, 1, '0'};
  if (big_endian_32(request + 3) < JAVALINK_HEADER + sizeof assistant ||
      memcmp(request + JAVALINK_HEADER, assistant, sizeof assistant) != 0)
    return;
  ++host.assistant_requests;
  const uint32_t length = JAVALINK_HEADER + sizeof give_up;
  memset(reply, 0, JAVALINK_HEADER);
  reply[0] = 0xBB;
  reply[1] = 0x66;
  reply[2] = 0x01;
  for (int i = 0; i < 4; ++i) reply[3 + i] = (uint8_t)(length >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) reply[7 + i] = (uint8_t)~request[7 + i];
  memcpy(reply + JAVALINK_HEADER, give_up, sizeof give_up);
}

static void debug_line(const char* line) {
  if (strstr(line, "INIT_INTERFACE = TRUE") != NULL) ++host.init_true_lines;
  if (strstr(line, "INIT_INTERFACE = FALSE") != NULL) ++host.init_false_lines;
}

/* ---- the library ---- */

#define BIND(name)                                            \
  do {                                                        \
    *(void**)(&api.name) = dlsym(library, #name);             \
    check(api.name != NULL, "the library exports %s", #name); \
    if (api.name == NULL) return 0;                           \
  } while (0)

static int bind_exports(void* library) {
  BIND(init_interface);
  BIND(close_interface);
  BIND(execute_command);
  BIND(internal_refresh_cpu_values);
  BIND(get_cycles);
  BIND(save_connection_information_to_ini);
  BIND(load_connection_information_from_ini);
  BIND(show_communication_dialog);
  BIND(control_cache);
  BIND(debug_add_low_level_menus);
  BIND(HTITSE_Initialize);
  BIND(HTITSE_Close);
  BIND(HTITSE_Enable);
  BIND(HTITSE_Update);
  BIND(special_features);
  return 1;
}

static void attach_debug_output(void) {
  void (*callback)(const char*) = debug_line;
  void* data;
  memcpy(&data, &callback, sizeof data);
  check(api.special_features(KV_FEATURE_ATTACH_DEBUG_OUTPUT, 1, data) == 1, "the debug output attaches");
}

static uint8_t start(callback_struct_type* callbacks) {
  host.init_true_lines = host.init_false_lines = 0;
  return api.init_interface(callbacks, 0);
}

/* The probe is announced on the first contact of a library load only. */
static void expect_connected(callback_struct_type* callbacks, const char* how, int first_contact) {
  const vesk_data_struct* state = callbacks->vesk_data_struct_ptr;
  host.status_lines = 0;
  check(start(callbacks) == 1, "init_interface %s returns TRUE", how);
  check(host.init_true_lines == 1, "the debug log says INIT_INTERFACE = TRUE");
  if (first_contact) check(host.status_lines > 0, "the host got status lines (%d)", host.status_lines);
  check(state->exception_flag == 0, "no exception flagged");
  check(probe_rig_core_halted(), "the core is halted");
  check(state->architecture_name.length == 3 && memcmp(state->architecture_name.text, "ARM", 3) == 0,
        "the architecture name is ARM");
  check(state->current_architecture_type == KV_ARCHARM && state->field_257 == 0xFFFFFFFFu &&
            state->cache_valid != NULL && state->cache_set_enabled != NULL,
        "the record's fields are filled");
}

static void run_commands(void) {
  check(api.execute_command("help") == KV_COMMAND_EXECUTED, "HELP runs nothing and reports success");
  check(api.execute_command("nosuchcommand") == KV_COMMAND_NOT_RECOGNISED, "an unknown command gives -1");
  check(api.get_cycles() == 0 && api.control_cache(1, 2) == 0 && api.HTITSE_Initialize(NULL, NULL) == 0 &&
            api.HTITSE_Close() == 0 && api.HTITSE_Enable(1) == 0 && api.HTITSE_Update(1, NULL, NULL) == 0,
        "the inert exports answer 0");
  api.debug_add_low_level_menus();
  api.internal_refresh_cpu_values();
}

static void release_and_retake(void) {
  probe_rig_release_core();
  check(!probe_rig_core_halted(), "the firmware runs again");
  api.save_connection_information_to_ini();
  check(probe_rig_open_usb_handles() == 0, "saving the connection information releases the probe");
  check(find_setting("STARTUP", "USE_SWD") != NULL, "the connection settings are saved");
  api.load_connection_information_from_ini();
  check(probe_rig_open_usb_handles() > 0, "loading it takes the probe back");
  check(probe_rig_core_halted(), "and enters debug mode again");
}

static void close_session(void) {
  check(api.close_interface() == 1, "close_interface returns TRUE");
  check(probe_rig_open_usb_handles() == 0, "the probe is closed (open handles: %zu)",
        probe_rig_open_usb_handles());
}

static void run_link(callback_struct_type* callbacks, int swd) {
  store_setting("STARTUP", "USE_SWD", swd ? "1" : "0");
  expect_connected(callbacks, swd ? "over SWD" : "over JTAG", 1);
  check(probe_rig_swd_selected() == swd, "the probe runs %s", swd ? "SWD" : "JTAG");
  run_commands();
  release_and_retake();
  close_session();
  expect_connected(callbacks, "again after close_interface", 0);
  close_session();
}

static void run_unplugged(callback_struct_type* callbacks) {
  probe_rig_unplug();
  check(start(callbacks) == 0, "init_interface without the probe returns FALSE");
  check(host.assistant_requests > 0, "the connection assistant was asked (%d times)",
        host.assistant_requests);
  check(callbacks->vesk_data_struct_ptr->exception_flag == 1, "offset 282 is set");
  check(host.init_false_lines == 1, "the debug log says INIT_INTERFACE = FALSE");
  probe_rig_plug();
  expect_connected(callbacks, "with the probe back", 1);
  close_session();
}

static int remove_entry(const char* path, const struct stat* info, int flag, struct FTW* ftw) {
  (void)info;
  (void)flag;
  (void)ftw;
  return remove(path);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: dbghost LIBRARY swd|jtag|unplugged\n");
    return 2;
  }
  const char* scenario = argv[2];
  const char* tmp = getenv("TMPDIR");
  char work[TEXT_SIZE / 2];
  snprintf(work, sizeof work, "%s/dbghost-XXXXXX", tmp != NULL ? tmp : "/tmp");
  if (mkdtemp(work) == NULL) return 2;
  snprintf(host.folder, sizeof host.folder, "%s/ide/dbghost", work);
  char support[TEXT_SIZE];
  snprintf(support, sizeof support, "%s/ide/dbgplug/Kelvane", work);
  if (!probe_rig_start(support)) return 2;

  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  check(library != NULL, "dlopen %s: %s", argv[1], library != NULL ? "loaded" : dlerror());
  if (library != NULL && bind_exports(library)) {
    static device_struct_type device;
    static vesk_data_struct state;
    static callback_struct_type callbacks;
    device.device_name.length = 4;
    memcpy(device.device_name.text, "KVM4", 4);
    state.device = &device;
    callbacks.log_output = log_output;
    callbacks.write_setting = write_setting;
    callbacks.read_setting = read_setting;
    callbacks.get_folder = get_folder;
    callbacks.javalink_connected = javalink_connected;
    callbacks.javalink_exchange = javalink_exchange;
    callbacks.vesk_data_struct_ptr = &state;
    attach_debug_output();
    if (strcmp(scenario, "unplugged") == 0)
      run_unplugged(&callbacks);
    else
      run_link(&callbacks, strcmp(scenario, "jtag") != 0);
    const int writes = host.setting_writes;
    dlclose(library);
    check(host.setting_writes > writes, "unloading saves the connection settings");
  }
  probe_rig_stop();
  nftw(work, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  printf("%s: %d check(s) failed\n", scenario, host.failures);
  return host.failures == 0 ? 0 : 1;
}
