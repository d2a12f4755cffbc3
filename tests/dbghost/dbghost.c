/* dbghost: a host of libdebugcore written in plain C, the way an IDE plug-in
 * is one. It fills the two records that the library shares with its host,
 * loads the library with RTLD_LOCAL, binds the exports by name and runs one
 * scenario against the emulated probe with the Cortex-M4 running kvfw_m4:
 *
 *   dbghost LIBRARY swd        connect over SWD, commands, release and retake
 *   dbghost LIBRARY jtag       the same over JTAG
 *   dbghost LIBRARY unplugged  give up with the probe unplugged, then connect
 *   dbghost LIBRARY memory     the memory exports and the cache over SWD
 *   dbghost LIBRARY commands   command lines: comments, remarks, nested macro
 *                              files, a DELAY cut short by a second line
 *   dbghost LIBRARY target     a device found by name below the support folder,
 *                              its reset script, register commands, FILL, VER
 *   dbghost LIBRARY breakpoints  breakpoints, counters and watchpoints by command
 *                              and export, the register exports, special_features
 *   dbghost LIBRARY run        run control: a resume to a breakpoint polled
 *                              with get_target_state, steps, halt
 *   dbghost LIBRARY features   the probe layer's special features: device
 *                              descriptions and cores by name, raw probe
 *                              bytes, the loop-back test
 *   dbghost LIBRARY load       HLOAD of the RAM build's ELF file, LOAD and VERIFY
 *                              of its S-record file
 *   dbghost LIBRARY notarget   the register, run and breakpoint exports and the
 *                              waiting commands before init_interface, after
 *                              close_interface, with the probe unplugged and
 *                              the link cut, over SWD and JTAG: all refused
 *   dbghost LIBRARY waits      waits on the real clock that run out: little
 *                              processor time, no memory growth
 *   dbghost LIBRARY symbols GDB  HLOAD of each DWARF build, expressions and
 *                              source-line steps against gdb (symbols_scenario.c)
 *   dbghost LIBRARY macro FILE [TRANSCRIPT]
 *                              runs the macro file with kvfw_m4.elf in the current
 *                              folder; its output, with the times of the loads
 *                              blanked, must match the transcript when one is named
 *
 * Every check prints one line; the exit status is 0 when all of them held. */
#define _XOPEN_SOURCE 700

#include <dlfcn.h>
#include <ftw.h>
#include <limits.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "host_record_layout_checks.h"
#include "kv/debugcore_api.h"
#include "kv/host_records.h"
#include "kvfw/firmware.h"
#include "probe_rig.h"
#include "symbols_scenario.h"

/* Beyond the shared layout checks, the fields this host uses. */
_Static_assert(offsetof(vesk_data_struct, suppress_output) == 0, "mute byte");
/* The host and the library share these records by byte offset. A pointer at offset 297 shows that
   the layout is packed; if a field moved, the build stops here instead of the two sides reading
   different bytes. */
_Static_assert(offsetof(vesk_data_struct, architecture_name) == 1, "architecture name");
_Static_assert(offsetof(vesk_data_struct, field_257) == 257, "field 257");
_Static_assert(offsetof(vesk_data_struct, cache_valid) == 297, "cache procedures");
_Static_assert(offsetof(vesk_data_struct, trim_reference_frequency) == 374, "trim reference frequency");
_Static_assert(offsetof(vesk_data_struct, trim_target_frequency) == 414, "trim target frequency");
_Static_assert(offsetof(vesk_data_struct, ask_before_unsecure) == 1202, "unsecure question");
_Static_assert(offsetof(vesk_data_struct, partition_param) == 1204, "partition parameter");
_Static_assert(offsetof(device_struct_type, device_name) == 8, "device name");

/* When the table is full, store_setting drops a new setting without a word; settings that are
   already there can still be changed. */
#define MAX_SETTINGS 256
/* Room for one text with its terminator; copy_text cuts longer ones to 255 characters. */
#define TEXT_SIZE 256
/* The payload of a request or a reply starts behind this many bytes, and the length field in the
   header counts them too. */
#define JAVALINK_HEADER 23
#define ASSISTANT_GIVE_UP 4

struct setting {
  char section[TEXT_SIZE];
  char key[TEXT_SIZE];
  char value[TEXT_SIZE];
};

/* One static record, because the callbacks get no context argument through which they could find
   their host. It starts as all zero, so no check has failed and no line waits to be sent. */
static struct {
  struct setting settings[MAX_SETTINGS];
  int setting_count;
  /* Counts writes made by the library through its callback. Settings that the scenarios store
     themselves are not counted, which lets main see whether unloading saved anything. */
  int setting_writes;
  /* Texts whose first character is 'U'; expect_connected clears the count before it connects. */
  int status_lines;
  /* This count and the next are cleared by start, so they speak of the latest init_interface
     alone. */
  int init_true_lines;
  int init_false_lines;
  int assistant_requests;
  char folder[TEXT_SIZE];
  int failures;
  /* What the command lines showed. */
  char remarks[512];
  /* The length of the last remark as shown, taken before its padding is trimmed. */
  size_t remark_line_length;
  int delays_aborted;
  /* A line to send from inside the output callback once DELAY reports that it waits; NULL when
     there is none. It is cleared as it is sent, so finding it still set means the delay never
     announced itself. */
  const char* line_while_delaying;
  /* Every output text since the last clear_output. */
  char output[1 << 16];
} host;

/* The library's functions, filled by bind_exports. BIND uses the member's name as the name of the
   export, so the two have to be spelled alike. */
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
  get_target_state_fn* get_target_state;
  get_state_string_fn* get_state_string;
  target_halt_fn* target_halt;
  target_resume_fn* target_resume;
  target_step_fn* target_step;
  target_reset_fn* target_reset;
  target_running_fn* target_running;
  special_features_fn* special_features;
  getmem_prim_fn* getmem_prim;
  mem_result_fn* mem_result;
  read_data_byte_fn* read_data_byte;
  read_data_word_fn* read_data_word;
  read_data_long_fn* read_data_long;
  write_data_byte_fn* write_data_byte;
  write_data_word_fn* write_data_word;
  write_data_long_fn* write_data_long;
  read_8bit_value_fn* read_8bit_value;
  read_16bit_value_fn* read_16bit_value;
  read_32bit_value_fn* read_32bit_value;
  read_64bit_value_fn* read_64bit_value;
  write_8bit_value_fn* write_8bit_value;
  write_16bit_value_fn* write_16bit_value;
  write_32bit_value_fn* write_32bit_value;
  write_64bit_value_fn* write_64bit_value;
  read_bytes_fn* read_bytes;
  write_bytes_fn* write_bytes;
  test_write_bytes_fn* test_write_bytes;
  put_block_fn* put_block;
  get_block_fn* get_block;
  get_register_fn* get_register;
  set_register_fn* set_register;
  get_mcu_register_fn* get_mcu_register;
  set_mcu_register_fn* set_mcu_register;
  set_breakpoint_fn* set_breakpoint;
  rem_breakpoint_fn* rem_breakpoint;
} api;

/* Prints its line and counts a failure but does not stop, so a scenario goes on after a failed
   check and later steps may fail as a consequence. */
static void check(int held, const char* what, ...) {
  va_list args;
  va_start(args, what);
  printf("%s: ", held ? "ok  " : "FAIL");
  vprintf(what, args);
  printf("\n");
  va_end(args);
  if (!held) ++host.failures;
}

/* The target must have TEXT_SIZE bytes. strncpy writes no terminator when it cuts a text, so the
   last byte is set here. */
static void copy_text(char* to, const char* from) {
  strncpy(to, from, TEXT_SIZE - 1);
  to[TEXT_SIZE - 1] = '\0';
}

/* ---- the host's callbacks ---- */

static struct setting* find_setting(const char* section, const char* key) {
  /* Section and key are compared without regard to case, and entries are never moved, so the
     returned pointer stays good. */
  for (int i = 0; i < host.setting_count; ++i)
    if (strcasecmp(host.settings[i].section, section) == 0 && strcasecmp(host.settings[i].key, key) == 0)
      return &host.settings[i];
  return NULL;
}

/* Scenarios call this directly to preset a value before they connect; the library's own writes
   come through write_setting, which counts them first. */
static void store_setting(const char* section, const char* key, const char* value) {
  struct setting* s = find_setting(section, key);
  if (s == NULL && host.setting_count < MAX_SETTINGS) {
    s = &host.settings[host.setting_count++];
    copy_text(s->section, section);
    copy_text(s->key, key);
  }
  if (s != NULL) copy_text(s->value, value);
}

static void note_command_output(const char* text);

/* The first character marks the kind of text and is not part of it. The rest is appended to
   host.output, where output_count and the transcript comparison look for it. */
static uint8_t log_output(const char* text) {
  printf("host output: %s%s", text, strchr(text, '\n') ? "" : "\n");
  if (text[0] == 'U') ++host.status_lines;
  /* This may run another command, whose output then comes back through this function and is stored
     before the present text. */
  note_command_output(text);
  /* Measured after the call above, because a nested command may have made the collected output
     longer. */
  const size_t used = strlen(host.output);
  /* When the buffer is full, snprintf cuts the text and later output is lost, but the terminator
     stays in place. */
  snprintf(host.output + used, sizeof host.output - used, "%s", text + 1);
  return 1;
}

static void clear_output(void) { host.output[0] = '\0'; }

/* Counts each place where the text starts, overlapping ones too: "aa" is found twice in "aaa". A
   check for 1 therefore also rules out that a message came twice. */
static int output_count(const char* text) {
  int count = 0;
  for (const char* at = strstr(host.output, text); at != NULL; at = strstr(at + 1, text)) ++count;
  return count;
}

static void write_setting(const char* section, const char* key, const char* value) {
  ++host.setting_writes;
  store_setting(section, key, value);
}

/* The buffer needs max_length + 1 bytes, since a value that is cut fills max_length and the
   terminator goes behind it. */
static void read_setting(const char* section, const char* key, int32_t max_length, char* buffer) {
  const struct setting* s = find_setting(section, key);
  if (s == NULL) return; /* the default stays in the buffer */
  strncpy(buffer, s->value, (size_t)max_length);
  buffer[max_length] = '\0';
}

static const char* get_folder(void) { return host.folder; }

static uint8_t javalink_connected(void) { return 1; }

/* Built from single bytes, so the result does not depend on the byte order of this machine. The
   casts come before the shifts, because a top byte of 0x80 or more would overflow a signed int. */
static uint32_t big_endian_32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

/* Answers the connection assistant with "give up"; other requests get no answer. */
static void javalink_exchange(uint8_t* reply, uint8_t* request) {
  static const uint8_t assistant[] = {0, 17, 0, 2};
  static const uint8_t give_up[] = {0, 17, 0, 2, ASSISTANT_GIVE_UP, 0, 0, 5, 0, 1, '0'};
  /* Requests are told apart by the first four payload bytes. The length has to be at least 23 + 4
     = 27 before those are compared, so a shorter request is left alone. */
  if (big_endian_32(request + 3) < JAVALINK_HEADER + sizeof assistant ||
      memcmp(request + JAVALINK_HEADER, assistant, sizeof assistant) != 0)
    return;
  ++host.assistant_requests;
  /* The length covers header and payload: 23 + 11 = 34, written below with the most significant
     byte first as 0, 0, 0, 34. */
  const uint32_t length = JAVALINK_HEADER + sizeof give_up;
  /* The header bytes that are not set below go out as zero. */
  memset(reply, 0, JAVALINK_HEADER);
  reply[0] = 0xBB;
  reply[1] = 0x66;
  reply[2] = 0x01;
  for (int i = 0; i < 4; ++i) reply[3 + i] = (uint8_t)(length >> (24 - 8 * i));
  /* The reply carries the complement of the request's four bytes at this place, 0x01 becoming
     0xFE, so it belongs to this one request. */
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

/* Stops at the first export that is not found and returns 0; main then skips the scenario, which
   would otherwise call through a null pointer. Each address is stored through a void pointer
   because ISO C has no conversion from an object pointer to a function pointer. */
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
  BIND(get_target_state);
  BIND(get_state_string);
  BIND(target_halt);
  BIND(target_resume);
  BIND(target_step);
  BIND(target_reset);
  BIND(target_running);
  BIND(special_features);
  BIND(getmem_prim);
  BIND(mem_result);
  BIND(read_data_byte);
  BIND(read_data_word);
  BIND(read_data_long);
  BIND(write_data_byte);
  BIND(write_data_word);
  BIND(write_data_long);
  BIND(read_8bit_value);
  BIND(read_16bit_value);
  BIND(read_32bit_value);
  BIND(read_64bit_value);
  BIND(write_8bit_value);
  BIND(write_16bit_value);
  BIND(write_32bit_value);
  BIND(write_64bit_value);
  BIND(read_bytes);
  BIND(write_bytes);
  BIND(test_write_bytes);
  BIND(put_block);
  BIND(get_block);
  BIND(get_register);
  BIND(set_register);
  BIND(get_mcu_register);
  BIND(set_mcu_register);
  BIND(set_breakpoint);
  BIND(rem_breakpoint);
  return 1;
}

static void attach_debug_output(void) {
  void (*callback)(const char*) = debug_line;
  void* data;
  /* The export takes a data pointer. Copying the bytes gets the callback's address into one
     without a cast that ISO C leaves undefined. */
  memcpy(&data, &callback, sizeof data);
  check(api.special_features(KV_FEATURE_ATTACH_DEBUG_OUTPUT, 1, data) == 1, "the debug output attaches");
}

/* Clears both counts first, so that a caller can ask for exactly one line from this attempt. The
   debug output must have been attached before, or no line is counted at all. */
static uint8_t start(callback_struct_type* callbacks) {
  host.init_true_lines = host.init_false_lines = 0;
  return api.init_interface(callbacks, 0);
}

/* The probe is announced on the first contact of a library load only. */
static void expect_connected(callback_struct_type* callbacks, const char* how, int first_contact) {
  const vesk_data_struct* state = callbacks->vesk_data_struct_ptr;
  /* Texts from earlier steps must not pass as status lines of this connect. */
  host.status_lines = 0;
  check(start(callbacks) == 1, "init_interface %s returns TRUE", how);
  check(host.init_true_lines == 1, "the debug log says INIT_INTERFACE = TRUE");
  if (first_contact) check(host.status_lines > 0, "the host got status lines (%d)", host.status_lines);
  check(state->exception_flag == 0, "no exception flagged");
  check(probe_rig_core_halted(), "the core is halted");
  /* The name is a counted string without a terminator, so its length is checked first and then
     just those bytes. */
  check(state->architecture_name.length == 3 && memcmp(state->architecture_name.text, "ARM", 3) == 0,
        "the architecture name is ARM");
  /* The record starts as all zero, so on the first connect values other than zero can come from
     the library alone. */
  check(state->current_architecture_type == KV_ARCHARM && state->field_257 == 0xFFFFFFFFu &&
            state->cache_valid != NULL && state->cache_set_enabled != NULL,
        "the record's fields are filled");
}

/* Has to be the first to send a command after the connect: the connect leaves a refresh request,
   the first HELP reports it and uses it up, and the second HELP shows that it is gone. */
static void run_commands(void) {
  check(api.execute_command("help") == KV_COMMAND_EXECUTED_REFRESH,
        "the first command reports the refresh the connect asked for");
  check(api.execute_command("help") == KV_COMMAND_EXECUTED, "HELP runs nothing and reports success");
  check(api.execute_command("nosuchcommand") == KV_COMMAND_NOT_RECOGNISED, "an unknown command gives -1");
  /* The chain stops at the first answer that is not 0. The null pointers are part of the check, as
     these exports have to return without using them. */
  check(api.get_cycles() == 0 && api.control_cache(1, 2) == 0 && api.HTITSE_Initialize(NULL, NULL) == 0 &&
            api.HTITSE_Close() == 0 && api.HTITSE_Enable(1) == 0 && api.HTITSE_Update(1, NULL, NULL) == 0,
        "the inert exports answer 0");
  /* These two return nothing, so coming back from them is all that is tested. */
  api.debug_add_low_level_menus();
  api.internal_refresh_cpu_values();
}

/* The rig lets the core run first; otherwise the halt seen after the reload could be left over
   from the first connect. Saving gives the USB handle up and loading takes it again, so the two
   calls have to come in this order. */
static void release_and_retake(void) {
  probe_rig_release_core();
  check(!probe_rig_core_halted(), "the firmware runs again");
  api.save_connection_information_to_ini();
  /* Counting the open handles at the rig shows the release itself, whatever the library reports. */
  check(probe_rig_open_usb_handles() == 0, "saving the connection information releases the probe");
  check(find_setting("STARTUP", "USE_SWD") != NULL, "the connection settings are saved");
  api.load_connection_information_from_ini();
  check(probe_rig_open_usb_handles() > 0, "loading it takes the probe back");
  check(probe_rig_core_halted(), "and enters debug mode again");
}

/* Ends a scenario's session and asks the rig whether the USB handle was really given back, since a
   return of TRUE alone would not show a leak. */
static void close_session(void) {
  check(api.close_interface() == 1, "close_interface returns TRUE");
  check(probe_rig_open_usb_handles() == 0, "the probe is closed (open handles: %zu)",
        probe_rig_open_usb_handles());
}

static void run_link(callback_struct_type* callbacks, int swd) {
  /* Stored before the connect, because the choice between SWD and JTAG is made while
     init_interface runs. */
  store_setting("STARTUP", "USE_SWD", swd ? "1" : "0");
  expect_connected(callbacks, swd ? "over SWD" : "over JTAG", 1);
  check(probe_rig_swd_selected() == swd, "the probe runs %s", swd ? "SWD" : "JTAG");
  run_commands();
  release_and_retake();
  close_session();
  /* A second session within one library load: the state left by close_interface must allow a new
     connect, and no new announcement of the probe is asked for. */
  expect_connected(callbacks, "again after close_interface", 0);
  close_session();
}

static void run_unplugged(callback_struct_type* callbacks) {
  probe_rig_unplug();
  /* The give-up answer of javalink_exchange is what ends this attempt; the count checked next
     shows that the question really reached the host. */
  check(start(callbacks) == 0, "init_interface without the probe returns FALSE");
  check(host.assistant_requests > 0, "the connection assistant was asked (%d times)",
        host.assistant_requests);
  check(callbacks->vesk_data_struct_ptr->exception_flag == 1, "offset 282 is set");
  check(host.init_false_lines == 1, "the debug log says INIT_INTERFACE = FALSE");
  probe_rig_plug();
  /* The failed attempt made no contact, so the probe still has to be announced here. The same
     helper also checks that the exception flag is back to 0. */
  expect_connected(callbacks, "with the probe back", 1);
  close_session();
}

/* ---- command lines ---- */

/* Remarks are collected as "|text" in the order they come; a DELAY is sent a
 * second line while it waits, as a host aborts a waiting command. */
static void note_command_output(const char* text) {
  if (strncasecmp(text + 1, "rem ", 4) == 0) {
    /* The kind character is skipped, so position n of the line is text[n + 1] and text[length] is
       its last character. The trimming stops at 4, which keeps the printed length below from going
       negative for a remark without text. */
    host.remark_line_length = strcspn(text + 1, "\n");
    size_t length = host.remark_line_length;
    while (length > 4 && text[length] == ' ') --length;
    /* Remarks pile up in one string, so a single comparison covers both their content and their
       order. */
    const size_t used = strlen(host.remarks);
    snprintf(host.remarks + used, sizeof host.remarks - used, "|%.*s", (int)(length - 4), text + 5);
  }
  if (strstr(text, "Aborted.") != NULL) ++host.delays_aborted;
  if (host.line_while_delaying != NULL && strstr(text, "Delaying for 5000mS") != NULL) {
    const char* line = host.line_while_delaying;
    /* Cleared before the call, since the nested command may write output that comes through here
       again and would send the line once more. */
    host.line_while_delaying = NULL;
    api.execute_command(line);
  }
}

/* A file that cannot be opened is passed over here; the check that relies on its content fails
   later instead. */
static void write_text_file(const char* path, const char* text) {
  FILE* file = fopen(path, "w");
  if (file == NULL) return;
  fputs(text, file);
  fclose(file);
}

/* The monotonic clock is not moved when the time of day is set, so differences between two calls
   are true durations. */
static double seconds_now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static void run_macro_files(const char* work) {
  char first[TEXT_SIZE];
  char second[TEXT_SIZE];
  char third[TEXT_SIZE];
  char text[2 * TEXT_SIZE];
  snprintf(first, sizeof first, "%s/first.mac", work);
  snprintf(second, sizeof second, "%s/second.mac", work);
  snprintf(third, sizeof third, "%s/third.mac", work);
  /* This file ends without a line end, to show that its last line runs all the same. */
  write_text_file(third, "rem in third");
  snprintf(text, sizeof text, "rem in second\nmacro %s\nrem back in second\n", third);
  /* Each file has a remark before and after its call, so the collected order shows that a caller
     goes on where it stopped. */
  write_text_file(second, text);
  /* The first line is a comment and must leave no trace among the remarks. */
  snprintf(text, sizeof text, "; first of three\nrem in first\nmacro %s\nrem back in first\n", second);
  write_text_file(first, text);
  host.remarks[0] = '\0';
  snprintf(text, sizeof text, "MACRO %s", first);
  check(api.execute_command(text) == KV_COMMAND_EXECUTED, "a macro file that calls a second one runs");
  check(strcmp(host.remarks, "|in first|in second|in third|back in second|back in first") == 0,
        "the nested files run in place, the last line without a line end too (%s)", host.remarks);
}

static void run_delay_cut_short(void) {
  host.remarks[0] = '\0';
  host.delays_aborted = 0;
  /* Must be set before DELAY is sent, as the callback looks for it when the waiting text arrives. */
  host.line_while_delaying = "rem sent while delaying";
  const double start = seconds_now();
  check(api.execute_command("DELAY 5000") == KV_COMMAND_EXECUTED, "DELAY 5000 returns");
  const double waited = seconds_now() - start;
  /* Three things have to hold together: the line was sent, one abort was reported, and the wait
     ended well before its 5 seconds. */
  check(host.line_while_delaying == NULL && host.delays_aborted == 1 && waited < 4.0,
        "a second line cuts it short with \"Aborted.\" after %.3f s", waited);
  check(host.remarks[0] == '\0', "the second line did not run");
}

static void run_command_lines(callback_struct_type* callbacks, const char* work) {
  store_setting("STARTUP", "USE_SWD", "1");
  expect_connected(callbacks, "for command lines", 1);
  /* Even a line that is all comment takes the refresh request, so the remark after it reports a
     plain success. */
  check(api.execute_command("; only a comment") == KV_COMMAND_EXECUTED_REFRESH,
        "a comment line runs as an empty line, reporting the connect's refresh");
  host.remarks[0] = '\0';
  const int32_t remark = api.execute_command("REM hello from dbghost ; not this");
  /* The text from the semicolon on is cut away before the padding, so the shown line has its full
     200 characters all the same. */
  check(remark == KV_COMMAND_EXECUTED && strcmp(host.remarks, "|hello from dbghost") == 0 &&
            host.remark_line_length == 200,
        "REM shows the command text padded to 200 characters (%zu)", host.remark_line_length);
  check(api.execute_command("nosuchword 12") == KV_COMMAND_NOT_RECOGNISED, "an unknown word gives -1");
  check(api.execute_command("loaddesk") == KV_COMMAND_EXECUTED_REFRESH, "LOADDESK asks for a refresh");
  check(api.execute_command("rem") == KV_COMMAND_EXECUTED, "which the next command no longer reports");
  run_macro_files(work);
  run_delay_cut_short();
  close_session();
}

/* ---- target commands ---- */

static int memory_holds(uint32_t address, uint32_t count, uint8_t value) {
  uint8_t bytes[256];
  /* Reads through the rig and past the library, so a value that sits in the library's cache alone
     does not pass. More than 256 bytes give 0 rather than a partial comparison. */
  if (count > sizeof bytes || !probe_rig_peek(address, bytes, count)) return 0;
  for (uint32_t i = 0; i < count; ++i)
    if (bytes[i] != value) return 0;
  return 1;
}

/* FILL takes its last address inclusively: 0x40 bytes from 20001000 become "FILL 20001000 2000103F
   0". The count must be at least 1, and a session must be open. Callers that depend on the zeros
   check them separately. */
static void fill_with_zero(uint32_t address, uint32_t count) {
  char line[64];
  snprintf(line, sizeof line, "FILL %X %X 0", (unsigned)address, (unsigned)(address + count - 1));
  api.execute_command(line);
}

static void run_target_commands(callback_struct_type* callbacks, const char* support) {
  char folder[2 * TEXT_SIZE];
  char path[3 * TEXT_SIZE];
  char line[4 * TEXT_SIZE];
  snprintf(folder, sizeof folder, "%s/supportFiles_ARM/Kvtest/K4", support);
  snprintf(path, sizeof path, "%s/supportFiles_ARM", support);
  /* mkdir creates one level at a time, so the parents come first. Results are not looked at; if a
     folder could not be made, the files below it do not appear and the checks on the script fail. */
  mkdir(path, 0700);
  snprintf(path, sizeof path, "%s/supportFiles_ARM/Kvtest", support);
  mkdir(path, 0700);
  mkdir(folder, 0700);
  snprintf(path, sizeof path, "%s/M4.DDF", folder);
  write_text_file(path,
                  "[runControl]\nnumcores=1\nmdmExists=1\nmdmApsel=1\nsoftReset=2\n"
                  "core1Type=cortex_M4\ncore1Name=M4\ncore1apsel=0\ncore1RAMLoadAddress=20000000\n");
  /* The script lies beside the description and has the same base name, M4. */
  snprintf(path, sizeof path, "%s/M4.mac", folder);
  write_text_file(path, "; the device's reset script\nFILL 20001000 2000103F C3\nGO\n");
  /* Replaces the short name set by main. It is a counted string, and 12 is the length of
     "Kvtest_K4_M4", whose pieces are the folders Kvtest and K4 and the file M4. It has to be there
     before the connect looks for the description. */
  callbacks->vesk_data_struct_ptr->device->device_name.length = 12;
  memcpy(callbacks->vesk_data_struct_ptr->device->device_name.text, "Kvtest_K4_M4", 12);
  store_setting("STARTUP", "USE_SWD", "1");
  /* Cleared before the connect, because the script already runs during init_interface and its
     lines are counted afterwards. */
  clear_output();
  expect_connected(callbacks, "for a device described below the support folder", 1);
  snprintf(line, sizeof line, "Starting reset script (%s) ... ", path);
  check(output_count(line) == 1, "the reset script is named before it runs");
  check(memory_holds(0x20001000, 0x40, 0xC3), "its FILL shows in the core's RAM");
  /* GO comes after the FILL in the script, so both its effect and its refusal belong to one run. */
  check(output_count("Command (GO) not supported in reset scriptfile") == 1, "its GO is refused");

  /* Takes the pattern away, so that finding it again after RESET proves a second run of the
     script. */
  fill_with_zero(0x20001000, 0x40);
  check(memory_holds(0x20001000, 0x40, 0), "the RAM is cleared again");
  clear_output();
  api.execute_command("RESET");
  check(output_count(line) == 1 && memory_holds(0x20001000, 0x40, 0xC3) && probe_rig_core_halted(),
        "RESET runs the script again and leaves the core halted");

  check(api.execute_command("r0 1234") == KV_COMMAND_EXECUTED_REFRESH, "r0 1234 asks for a refresh");
  /* The back end keeps register writes until the core resumes, which no built command does yet. */
  const uint32_t pc = probe_rig_core_register(15);
  clear_output();
  api.execute_command("PC");
  check(output_count("Unrecognizable or improper parameter value.") == 1 && probe_rig_core_register(15) == pc,
        "PC without a value writes message 1 and leaves the PC at 0x%X", (unsigned)pc);

  /* Zeroed first, so that the A5 pattern cannot be left over from earlier content. */
  fill_with_zero(0x20000000, 0x100);
  clear_output();
  api.execute_command("FILL 20000000 200000FF A5");
  check(memory_holds(0x20000000, 0x100, 0xA5), "FILL 20000000 200000FF A5 fills the RAM");
  check(output_count(" done") == 1, "and ends with done");
  clear_output();
  api.execute_command("VER");
  check(output_count("Kelvane Norlane       6.83.00") == 1, "VER prints the version line");
  close_session();
}

/* ---- memory ---- */

#define RAM_AREA 0x20004000u
/* The size of one cache line. A line is filled by 64 / 4 = 16 longword reads, which the read
   counts below rely on. */
#define LINE_SIZE 64u
/* 256 KiB are 4096 lines, so reading all of it once takes 65536 longword reads. */
#define FLASH_SIZE (256u * 1024u)

/* Starts at the highest byte and shifts downwards, so {0x34, 0x12} with size 2 gives 0x1234. The
   size may be at most 4. */
static uint32_t little_endian(const uint8_t* p, uint32_t size) {
  uint32_t value = 0;
  for (uint32_t i = size; i-- > 0;) value = value << 8 | p[i];
  return value;
}

/* Asks the rig for what the core really holds, as a yardstick for the library's exports. The size
   may be at most 4. */
static uint32_t peek_value(uint32_t address, uint32_t size) {
  uint8_t bytes[4] = {0};
  probe_rig_peek(address, bytes, size);
  return little_endian(bytes, size);
}

/* The whole flash through the cache, against the image file it was loaded
 * from and, past the image, against what the core holds. */
static void read_the_flash(void) {
  /* Static, since three buffers of 256 KiB are too much to put on the stack without need. */
  static uint8_t image[FLASH_SIZE];
  static uint8_t flash[FLASH_SIZE];
  static uint8_t read[FLASH_SIZE];
  FILE* file = fopen(KVFW_M4_BIN, "rb");
  const size_t size = file != NULL ? fread(image, 1, sizeof image, file) : 0;
  if (file != NULL) fclose(file);
  check(size > 0, "the firmware image has %zu bytes", size);
  probe_rig_peek(0, flash, FLASH_SIZE);
  /* Taken after the rig's own look at the flash, so that the difference below belongs to
     read_bytes alone. */
  const size_t reads = probe_rig_memory_reads();
  uint32_t count = 0;
  const uint32_t result = api.read_bytes(0, read, FLASH_SIZE, &count);
  check(result == KV_MEM_OK && count == FLASH_SIZE, "read_bytes reads the whole flash (%u bytes)", count);
  /* The image is shorter than the flash, so the rest is compared with what the rig saw there. */
  check(memcmp(read, image, size) == 0 && memcmp(read + size, flash + size, FLASH_SIZE - size) == 0,
        "it holds the image file and, after it, what the core holds");
  const size_t lines = FLASH_SIZE / LINE_SIZE;
  /* This count holds while no flash line is in the cache yet; that is why run_memory calls this
     function before the others. */
  check(probe_rig_memory_reads() - reads == lines * LINE_SIZE / 4,
        "one longword block per 64-byte line: %zu reads for %zu lines", probe_rig_memory_reads() - reads,
        lines);
  const size_t reads_before = probe_rig_memory_reads();
  const size_t trips_before = probe_rig_round_trips();
  uint8_t again[4 * LINE_SIZE];
  count = 0;
  /* The 256 bytes at the very end, four whole lines, all of which the first read has brought in. */
  const uint32_t last_lines = FLASH_SIZE - sizeof again;
  check(api.read_bytes(last_lines, again, sizeof again, &count) == KV_MEM_OK && count == sizeof again &&
            memcmp(again, read + last_lines, sizeof again) == 0,
        "a second read of the last four lines");
  /* Round trips are compared as well as memory reads, so any other traffic with the probe would
     show too. */
  check(probe_rig_memory_reads() == reads_before && probe_rig_round_trips() == trips_before,
        "comes from the cache without a probe round trip");
}

/* Each width at each alignment: written by one export, read back by the others. */
static void write_and_read_every_width(void) {
  int held = 1;
  for (uint32_t width = 1; width <= 4; width *= 2) {
    for (uint32_t offset = 0; offset < 4; ++offset) {
      /* Each width gets its own stretch, at 16, 32 and 64 bytes from the start, and the offsets 0
         to 3 give each alignment without one width touching another's bytes. */
      const uint32_t address = RAM_AREA + 16 * width + offset;
      /* The value changes with width and offset, so a stale value from another round is noticed: a
         word at offset 1 is 0x5A3C ^ 0x0201 = 0x583D. */
      const uint32_t value = 0xC3A55A3Cu ^ (width << 8 | offset);
      uint32_t result = 0;
      if (width == 1) result = api.write_data_byte(address, (uint8_t)value);
      if (width == 2) result = api.write_data_word(address, (uint16_t)value);
      if (width == 4) result = api.write_data_long(address, value);
      /* Shifting a 32-bit value by 32 is undefined in C, so the full width has its mask written
         out. */
      const uint32_t mask = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
      uint8_t b = 0;
      uint16_t w = 0;
      uint32_t l = 0;
      uint8_t bytes[4] = {0};
      uint32_t count = 0;
      /* The comma makes the copy into l happen after the read. Results are combined with or, so a
         failure of one call is still there at the comparison. */
      if (width == 1) result |= api.read_data_byte(address, &b), l = b;
      if (width == 2) result |= api.read_data_word(address, &w), l = w;
      if (width == 4) result |= api.read_data_long(address, &l);
      result |= api.read_bytes(address, bytes, width, &count);
      uint32_t composed = 0;
      /* Puts the value together from single bytes, the highest address first, as the core stores
         it with the lowest byte first. */
      for (uint32_t i = width; i-- > 0;) composed = composed << 8 | api.getmem_prim(address + i);
      /* The typed read, the rig, read_bytes and the single bytes all have to agree. A mismatch
         clears held for good while the remaining cases still run. */
      held &= result == KV_MEM_OK && l == (value & mask) && peek_value(address, width) == (value & mask) &&
              little_endian(bytes, width) == (value & mask) && composed == (value & mask);
    }
  }
  check(held, "RAM written and read back at every width and alignment");
  /* Eleven bytes at an odd address leave an unaligned piece at the front of the block, which a
     transfer made of longwords alone could not handle. */
  static const uint8_t block[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  uint8_t back[sizeof block] = {0};
  uint32_t written = 0;
  uint32_t count = 0;
  check(api.write_bytes(RAM_AREA + 0x101, block, sizeof block, &written) == KV_MEM_OK &&
            written == sizeof block &&
            api.read_bytes(RAM_AREA + 0x101, back, sizeof back, &count) == KV_MEM_OK &&
            memcmp(back, block, sizeof block) == 0,
        "an odd block at an odd address writes and reads back");
  uint8_t results[sizeof block];
  /* A different address from the block before, so the bytes read back cannot come from the earlier
     write. */
  check(api.put_block(0, RAM_AREA + 0x203, sizeof block, 1, block, results) == 1 &&
            api.get_block(0, RAM_AREA + 0x203, sizeof back, 1, back, results) == 1 &&
            memcmp(back, block, sizeof block) == 0,
        "put_block and get_block carry the same block");
}

static void read_around_the_fault_hole(void) {
  /* Rounded down to a multiple of 4, so that the block starts aligned and can take in readable
     bytes around the hole. */
  const uint32_t first = PROBE_RIG_FAULT_HOLE_FIRST & ~3u;
  uint8_t data[12];
  uint8_t results[12];
  /* Preset to a value that none of the comparisons below accepts, so an entry that the export
     leaves unwritten is noticed. */
  memset(results, 9, sizeof results);
  check(api.get_block(0, first, 12, 4, data, results) == 0, "get_block over the hole fails");
  int only_hole = 1;
  for (uint32_t i = 0; i < 12; ++i) {
    const int hole = first + i >= PROBE_RIG_FAULT_HOLE_FIRST && first + i <= PROBE_RIG_FAULT_HOLE_LAST;
    only_hole &= results[i] == (hole ? KV_BYTE_FAILED : KV_BYTE_TRANSFERRED);
    /* Although the call as a whole fails, the bytes outside the hole must still have been
       delivered correctly. */
    if (!hole) only_hole &= data[i] == peek_value(first + i, 1);
  }
  check(only_hole, "its per-byte results mark exactly the bytes of the hole");
  /* The block's last byte is 0xFFFFFFFF, so the address after it would wrap to 0. The refusal is
     marked for the bytes themselves, not just in the return value. */
  check(api.get_block(0, 0xFFFFFFFCu, 4, 4, data, results) == 0 && results[0] == KV_BYTE_REFUSED &&
            results[3] == KV_BYTE_REFUSED,
        "a block up to 0xFFFFFFFF is refused with result 5");
  /* The answer for an unreadable byte lies outside 0 to 255, so it cannot be mistaken for data. */
  check(api.getmem_prim(PROBE_RIG_FAULT_HOLE_FIRST) == KV_UNREADABLE_BYTE &&
            api.getmem_prim(PROBE_RIG_FAULT_HOLE_LAST + 1) == peek_value(PROBE_RIG_FAULT_HOLE_LAST + 1, 1),
        "getmem_prim gives 256 in the hole and the byte after it");
  uint32_t value = 0;
  check(api.read_data_long(first, &value) == KV_MEM_BUS_ERROR && api.mem_result() == KV_MEM_BUS_ERROR,
        "read_data_long over the hole reports a bus error");
}

/* The host's own procedures of the cache in the interface-state record. */
static void drive_the_cache_from_the_record(const vesk_data_struct* state) {
  /* Makes sure that the line is in the cache, as the procedures below are judged by whether it has
     to be fetched again. */
  api.getmem_prim(RAM_AREA);
  check(state->cache_valid() == 1 && state->cache_enabled() == 1,
        "the record shows the cache valid and enabled");
  state->cache_set_valid(0);
  const size_t reads = probe_rig_memory_reads();
  api.getmem_prim(RAM_AREA);
  /* One byte is asked for, but a whole line of 16 longwords is fetched. */
  check(probe_rig_memory_reads() - reads == LINE_SIZE / 4,
        "after cache_set_valid(FALSE) the line is read again");
  state->cache_set_enabled(0);
  const size_t uncached = probe_rig_memory_reads();
  api.getmem_prim(RAM_AREA);
  api.getmem_prim(RAM_AREA);
  /* Two calls for the same byte make two reads: nothing is kept and no full line is fetched. */
  check(probe_rig_memory_reads() - uncached == 2, "with the cache off each byte is one read");
  /* Leaves the cache switched on, as the first check of this function found it. */
  state->cache_set_enabled(1);
}

static void run_memory(callback_struct_type* callbacks) {
  store_setting("STARTUP", "USE_SWD", "1");
  expect_connected(callbacks, "for the memory exports", 1);
  read_the_flash();
  write_and_read_every_width();
  read_around_the_fault_hole();
  drive_the_cache_from_the_record(callbacks->vesk_data_struct_ptr);
  close_session();
}

/* ---- breakpoints, registers and special features ---- */

#define BREAK_RAM 0x20004000u
#define XPSR 16u
/* Register numbers of S0 to S31 run from 64 to 95; R0 to R15 are 0 to 15 and xPSR is 16. The
   numbers between 16 and 64 are left out of the round trip. */
#define FIRST_FLOAT 64u
#define LAST_FLOAT 95u

static void set_and_list_stop_conditions(void) {
  uint8_t before[16];
  uint8_t after[16];
  char line[128];
  /* The bytes and the read count taken here are compared at the end of the list of settings, when
     breakpoints, a counter and a watchpoint have been set. */
  probe_rig_peek(BREAK_RAM, before, sizeof before);
  const size_t reads = probe_rig_memory_reads();
  snprintf(line, sizeof line, "BR %X", (unsigned)KVFW_M4_ADD);
  check(api.execute_command(line) == KV_COMMAND_EXECUTED_REFRESH, "%s asks for a refresh", line);
  /* Setting the same address twice succeeds both times but must not make two entries, which the
     listing below checks. */
  check(api.set_breakpoint(BREAK_RAM) == 1 && api.set_breakpoint(BREAK_RAM) == 1,
        "set_breakpoint at a RAM address is TRUE, also a second time");
  snprintf(line, sizeof line, "COUNTER %X", (unsigned)KVFW_M4_COUNTER);
  api.execute_command(line);
  clear_output();
  api.execute_command("BR");
  snprintf(line, sizeof line, "%08X : 0001", (unsigned)KVFW_M4_ADD);
  check(output_count(line) == 1 && output_count("20004000 : 0001") == 1,
        "BR lists the flash and the RAM breakpoint once each");
  clear_output();
  api.execute_command("COUNTER");
  snprintf(line, sizeof line, "%08X", (unsigned)KVFW_M4_COUNTER);
  check(output_count("Existing counters are:") == 1 && output_count(line) == 1, "COUNTER lists the counter");
  clear_output();
  /* The address range is inclusive, so a four-byte counter ends at its address plus 3. */
  snprintf(line, sizeof line, "SETWATCH ADDRESS %X %X W", (unsigned)KVFW_M4_COUNTER,
           (unsigned)KVFW_M4_COUNTER + 3);
  api.execute_command(line);
  snprintf(line, sizeof line, "WP01: $%08X-$%08X Write-Only", (unsigned)KVFW_M4_COUNTER,
           (unsigned)KVFW_M4_COUNTER + 3);
  check(output_count(line) == 1, "SETWATCH lists the watchpoint");
  probe_rig_peek(BREAK_RAM, after, sizeof after);
  /* A RAM breakpoint must not have put an instruction into the target yet, and setting it must not
     even read there. */
  check(memcmp(before, after, sizeof before) == 0 && probe_rig_memory_reads() == reads,
        "setting them leaves the target's memory alone");
  /* The second removal is FALSE although the breakpoint was set twice, so one removal takes the
     address away completely. */
  check(api.rem_breakpoint(BREAK_RAM) == 1 && api.rem_breakpoint(BREAK_RAM) == 0,
        "rem_breakpoint removes it once, then finds none");
}

static void round_trip_registers(void) {
  int held = 1;
  for (uint32_t n = 0; n <= LAST_FLOAT; ++n) {
    if (n > XPSR && n < FIRST_FLOAT) continue;
    /* Preset, so that an export which returns TRUE without storing a value is caught by the
       comparison with the rig. */
    uint32_t value = 0xDEADBEEFu;
    if (api.get_register(n, &value) != 1 || value != probe_rig_core_register(n)) {
      printf("      register %u reads 0x%X, the core holds 0x%X\n", (unsigned)n, (unsigned)value,
             (unsigned)probe_rig_core_register(n));
      held = 0;
    }
    /* For xPSR the five flag bits at the top stay and bit 24, the Thumb state that a Cortex-M core
       needs, is set. The other registers get a value that carries their number: register 2 gets
       0x5A000202, so mixed-up registers are noticed. */
    const uint32_t written = n == XPSR ? (value & 0xF8000000u) | 0x01000000u : 0x5A000000u + n * 0x0101u;
    uint32_t back = 0;
    /* Written through one pair of exports and read back through the other, so both have to reach
       the same register. */
    if (api.set_register(n, written) != 1 || api.get_mcu_register(0, n, &back) != 1 || back != written) {
      printf("      register %u: wrote 0x%X, read back 0x%X\n", (unsigned)n, (unsigned)written,
             (unsigned)back);
      held = 0;
    }
    /* Puts the old value back, so that the test patterns do not stay in the registers. */
    api.set_mcu_register(0, n, value);
  }
  check(held, "get_register and set_register round-trip R0-R15, xPSR and S0-S31");
  uint32_t untouched = 0x1234u;
  /* A refused read has to leave the caller's variable as it was. */
  check(api.get_register(96, &untouched) == 0 && untouched == 0x1234u && api.set_register(999, 1) == 0,
        "register numbers without a register are refused");
}

static void ask_special_features(void) {
  uint32_t core = 0;
  /* Cores are numbered from 1 here. */
  check(api.special_features(KV_FEATURE_CURRENT_CORE, 0, &core) == 1 && core == 1, "the current core is 1");
  core = 1;
  check(api.special_features(KV_FEATURE_CURRENT_CORE, 1, &core) == 1, "selecting core 1 is TRUE");
  core = 18;
  check(api.special_features(KV_FEATURE_CURRENT_CORE, 1, &core) == 0, "core 18 is refused");
  check(api.special_features(0x40000000u, 0, &core) == 0 && api.special_features(0x40000051u, 1, &core) == 0,
        "unknown codes give FALSE");
  check(api.special_features(KV_FEATURE_BREAKPOINT_SETTING, 0, NULL) == 0,
        "a missing data pointer gives FALSE");
  uint32_t comparators = 0;
  check(api.special_features(KV_FEATURE_COMPARATOR_COUNT, 0, &comparators) == 1 && comparators == 6,
        "the M4 has 6 breakpoint comparators (%u)", (unsigned)comparators);
}

static void run_breakpoints(callback_struct_type* callbacks) {
  device_struct_type* device = callbacks->vesk_data_struct_ptr->device;
  /* Describes the RAM before the connect, so that the breakpoint at 0x20004000 lies in a known RAM
     range. Both ends are inclusive. */
  device->ram_range_count = 1;
  device->ram_range_starts[0] = 0x20000000u;
  device->ram_range_ends[0] = 0x2000FFFFu;
  store_setting("STARTUP", "USE_SWD", "1");
  expect_connected(callbacks, "for breakpoints and registers", 1);
  set_and_list_stop_conditions();
  round_trip_registers();
  ask_special_features();
  close_session();
}

/* ---- run control ---- */

static uint32_t poll_until(uint32_t wanted) {
  /* Asks up to 1000 times, since the wanted state may come after other reports. It returns the
     last answer, so a caller that compares it sees a failure when the state never came. The bound
     is a number of calls, not a time. */
  uint32_t state = KV_TGT_NOCHANGE;
  for (int n = 0; n < 1000 && state != wanted; ++n) state = api.get_target_state();
  return state;
}

static void run_control(callback_struct_type* callbacks) {
  char line[64];
  store_setting("STARTUP", "USE_SWD", "1");
  expect_connected(callbacks, "for run control", 1);
  /* Brings the core out of its start-up and into the loop before a flag is written there. */
  snprintf(line, sizeof line, "GOTIL %X", (unsigned)KVFW_M4_ADD);
  api.execute_command(line);
  check(probe_rig_core_halted() && probe_rig_core_register(15) == KVFW_M4_ADD,
        "GOTIL stops in the firmware's loop");
  check(api.write_data_long(KVFW_M4_BREAK_FLAG, 1) == KV_MEM_OK, "a memory export sets kvfw_break_flag");
  check(api.set_breakpoint(KVFW_M4_BREAKPOINT) == 1, "set_breakpoint at kvfw_breakpoint");
  /* While the core runs target_step has to answer FALSE; a step can be taken from a halted core
     alone. */
  check(api.target_resume() == 1 && api.target_step() == 0,
        "target_resume starts the core, which then takes no step");
  const uint32_t state = poll_until(KV_TGT_BREAKPOINT);
  char text[64] = "";
  /* Asked for after the polling, so the text belongs to the state that was just reported. */
  api.get_state_string(text, sizeof text);
  check(state == KV_TGT_BREAKPOINT && strcmp(text, "Breakpoint Encountered.") == 0,
        "polling get_target_state gives %u \"%s\"", (unsigned)state, text);
  uint8_t code[2] = {0, 0};
  uint32_t pc = 0;
  /* The bytes 2A BE are the halfword 0xBE2A in the core's byte order, a BKPT with the number 0x2A.
     It is the firmware's own instruction, so the debugger's breakpoint must leave nothing of its
     own there. */
  check(api.get_register(15, &pc) == 1 && pc == KVFW_M4_BREAKPOINT && probe_rig_core_register(15) == pc &&
            probe_rig_peek(KVFW_M4_BREAKPOINT, code, 2) && code[0] == 0x2A && code[1] == 0xBE,
        "get_register(15) is kvfw_breakpoint, whose BKPT #0x2A is all memory holds there");
  check(api.rem_breakpoint(KVFW_M4_BREAKPOINT) == 1, "rem_breakpoint takes it away");
  /* The PC stands on the firmware's own BKPT, where a resume would stop again at once. One step
     gets past it, and the breakpoint had to be removed first. */
  api.execute_command("STEP");
  check(api.target_resume() == 1 && poll_until(KV_TGT_RUNNING) == KV_TGT_RUNNING && api.target_running() == 1,
        "stepped past its BKPT and resumed, the firmware keeps running");
  /* The state is polled after the halt, as a report of the running core may still be first in
     line. */
  check(api.target_halt() == 1 && probe_rig_core_halted() && poll_until(KV_TGT_HALTED) == KV_TGT_HALTED,
        "target_halt stops it");
  snprintf(line, sizeof line, "PC %X", (unsigned)KVFW_M4_TWO_HALFWORDS);
  api.execute_command(line);
  /* Bit 0 is set because BX takes it as the Thumb state, and an even address would fault on a
     Cortex-M core. With R14 prepared like this, the third step lands on KVFW_M4_BREAKPOINT. */
  snprintf(line, sizeof line, "R14 %X", (unsigned)(KVFW_M4_BREAKPOINT | 1));
  api.execute_command(line);
  api.execute_command("STEP 3");
  check(probe_rig_core_register(15) == KVFW_M4_BREAKPOINT, "STEP 3 runs nop, nop, bx lr");
  close_session();
}

/* ---- without a target ---- */

#define NO_TARGET_TEXT "No target is connected"
/* A value that is unlikely to be in the register by itself, so reading it back after a refused
   write would show that it was kept somewhere. */
#define MOVED_VALUE 0x11112222u
#define MOVED_REGISTER 5u

/* The commands that would wait for a running target. */
static const char* const waiting_commands[] = {"GO",    "G",           "GOTIL 100",    "TIME",
                                               "STEP",  "STEPTIL 100", "STEPFOR",      "GOTILROM 100",
                                               "TRACE", "BGND_TIME 2", "WAITFORFREEZE"};

/* Before init_interface there is no host to show the status line to. */
static void expect_run_commands_refused(const char* state, int host_registered) {
  api.execute_command("help"); /* takes any refresh an earlier command asked for */
  int refused = 1;
  double slowest = 0;
  for (size_t i = 0; i < sizeof waiting_commands / sizeof waiting_commands[0]; ++i) {
    clear_output();
    const double start = seconds_now();
    const int32_t result = api.execute_command(waiting_commands[i]);
    const double took = seconds_now() - start;
    if (took > slowest) slowest = took;
    /* host_registered is 0 or 1 and serves as the expected count: exactly one message with a host,
       none without. The limit of 0.1 s tells a refusal from a wait. */
    if (result != KV_COMMAND_EXECUTED || took > 0.1 || output_count(NO_TARGET_TEXT) != host_registered) {
      printf("  %s: result %d after %.3f s\n", waiting_commands[i], (int)result, took);
      refused = 0;
    }
  }
  check(refused, "%s: every waiting command ends at once with 0%s (slowest %.3f s)", state,
        host_registered ? " and \"" NO_TARGET_TEXT "\"" : "", slowest);
}

/* Events queued before may come first; a core is never reported halted or running. */
static int target_state_not_connected(void) {
  /* Up to 20 answers are taken, enough to get past events from before. A report of a running or
     stopped core ends the search at once as a failure. */
  for (int call = 0; call < 20; ++call) {
    const uint32_t state = api.get_target_state();
    if (state == KV_TGT_NOT_CONNECTED || state == KV_TGT_DEBUG_INTERFACE_NOT_DETECTED) return 1;
    if (state == KV_TGT_RUNNING || state == KV_TGT_HALTED || state == KV_TGT_BREAKPOINT) return 0;
  }
  return 0;
}

/* The register, run and breakpoint exports, each refused; the last one, a
 * reset, tries to reconnect where a session is open. */
static void expect_no_target(const char* state, int host_registered) {
  /* A marker value: the refused read in the next line must leave it unchanged. */
  uint32_t value = 0xC0DEC0DEu;
  check(api.get_register(15, &value) == 0 && value == 0xC0DEC0DEu, "%s: get_register(15) is FALSE", state);
  check(api.get_mcu_register(0, 15, &value) == 0, "%s: get_mcu_register(15) is FALSE", state);
  check(api.set_register(MOVED_REGISTER, MOVED_VALUE) == 0 && api.set_mcu_register(0, MOVED_REGISTER, 1) == 0,
        "%s: set_register and set_mcu_register are FALSE", state);
  value = 0;
  /* Passes when the read is refused or gives something else. What must not happen is that the
     refused write comes back as if it had worked. */
  check(!(api.get_register(MOVED_REGISTER, &value) == 1 && value == MOVED_VALUE),
        "%s: the value that was not written is not read back", state);
  check(api.target_resume() == 0 && api.target_step() == 0 && api.target_halt() == 0 &&
            api.target_running() == 0,
        "%s: target_resume, target_step, target_halt and target_running are FALSE", state);
  check(api.set_breakpoint(0x100) == 0 && api.rem_breakpoint(0x100) == 0,
        "%s: set_breakpoint and rem_breakpoint are FALSE", state);
  check(target_state_not_connected(), "%s: get_target_state says not connected", state);
  expect_run_commands_refused(state, host_registered);
  check(api.target_reset() == 0, "%s: target_reset is FALSE", state);
}

/* Ways of losing a connected target, each with the way back. */
static const struct {
  /* Goes into the state text that heads each check's line, so a failure names the link and the
     kind of loss. */
  const char* what;
  void (*lose)(void);
  /* Has to undo what lose did, because the next round connects through the same rig. */
  void (*restore)(void);
} lost_targets[] = {
    {"probe unplugged", probe_rig_unplug, probe_rig_plug},
    {"link cut", probe_rig_cut_link, probe_rig_mend_link},
};

static void run_without_target_on(callback_struct_type* callbacks, int swd) {
  const char* link = swd ? "SWD" : "JTAG";
  char state[64];
  store_setting("STARTUP", "USE_SWD", swd ? "1" : "0");
  /* The status lines of a first contact are not asked for here, as this helper runs twice in one
     library load and connects several times. */
  expect_connected(callbacks, link, 0);
  close_session();
  snprintf(state, sizeof state, "%s, after close_interface", link);
  expect_no_target(state, 1);
  for (size_t i = 0; i < sizeof lost_targets / sizeof lost_targets[0]; ++i) {
    expect_connected(callbacks, link, 0);
    lost_targets[i].lose();
    snprintf(state, sizeof state, "%s, %s", link, lost_targets[i].what);
    expect_no_target(state, 1);
    /* The way back is opened before close_interface, so that the session is closed with the probe
       reachable and the next round can connect. */
    lost_targets[i].restore();
    api.close_interface();
  }
}

static void run_without_target(callback_struct_type* callbacks) {
  /* This state exists just once in a library load, before any host record has been handed over, so
     it has to come first. */
  expect_no_target("before init_interface", 0);
  run_without_target_on(callbacks, 1);
  run_without_target_on(callbacks, 0);
}

/* ---- waiting on the real clock ---- */

static double cpu_seconds_now(void) {
  struct timespec now;
  /* Counts the time the process spends on a processor. Sleeping adds nothing to it, which tells a
     wait that sleeps from one that polls without pause. */
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static long resident_kib(void) {
  long pages = 0, resident = 0;
  FILE* file = fopen("/proc/self/statm", "r");
  if (file == NULL) return -1;
  if (fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = -1;
  fclose(file);
  /* The second number of statm is the resident size in pages. With pages of 4096 bytes, 500 pages
     give 500 * 4 = 2000 KiB; -1 means that it could not be read. */
  return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

/* The figure in this text is the time-out that run_waits stores, so the two have to change
   together. */
#define STILL_RUNNING_TEXT "The target is still running after 2000 ms"

/* The sanitizer pass runs unoptimised, and its allocator holds freed memory
 * back for a while: processor time and resident size mean nothing there. */
#if defined(__SANITIZE_ADDRESS__)
#define FIGURES_CHECKED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
/* Asked in a nested condition, because a compiler without __has_feature could not even parse the
   expression. */
#define FIGURES_CHECKED 0
#endif
#endif
#ifndef FIGURES_CHECKED
#define FIGURES_CHECKED 1
#endif

/* Formats the text first and hands it on through "%s", so that a percent sign in the finished text
   is not read as a format again. */
static void check_figure(int held, const char* what, ...) {
  va_list args;
  va_start(args, what);
  char text[256];
  vsnprintf(text, sizeof text, what, args);
  va_end(args);
  if (FIGURES_CHECKED)
    check(held, "%s", text);
  else
    printf("not checked in a sanitizer build: %s\n", text);
}

/* A command that waits the whole run time-out for a target that runs on. */
static void wait_out(const char* command, double* wall, double* cpu) {
  clear_output();
  const double start = seconds_now();
  const double start_cpu = cpu_seconds_now();
  api.execute_command(command);
  *wall = seconds_now() - start;
  *cpu = cpu_seconds_now() - start_cpu;
  check(output_count(STILL_RUNNING_TEXT) == 1, "%s stops waiting after the run time-out", command);
  /* The command gives up waiting but leaves the core running, so it has to be halted before the
     next command can start it. */
  check(api.target_halt() == 1, "the core is halted again after %s", command);
}

static void run_waits(callback_struct_type* callbacks) {
  char gotil[32];
  double wall = 0, cpu = 0;
  store_setting("STARTUP", "USE_SWD", "1");
  /* Shortens the wait to 2 seconds. It is stored before the connect, like the choice of the link. */
  store_setting("KVDEBUG", "RUN_WAIT_TIMEOUT_MS", "2000");
  expect_connected(callbacks, "for the waits", 1);
  /* The address is one that the running firmware does not reach, so the wait lasts until the
     time-out. */
  snprintf(gotil, sizeof gotil, "GOTIL %X", (unsigned)KVFW_M4_DEFAULT_HANDLER);
  wait_out(gotil, &wall, &cpu);
  check(wall > 1.9 && wall < 3.0, "%s waits %.3f s", gotil, wall);
  /* A tenth of the waiting time at most: the wait has to sleep between its looks at the target. */
  check_figure(cpu < 0.2, "%s uses %.3f s of processor time", gotil, cpu);
  const double delay_start = seconds_now();
  const double delay_start_cpu = cpu_seconds_now();
  api.execute_command("DELAY 1000");
  wall = seconds_now() - delay_start;
  cpu = cpu_seconds_now() - delay_start_cpu;
  check(wall > 0.9 && wall < 2.0, "DELAY 1000 waits %.3f s", wall);
  check_figure(cpu < 0.1, "DELAY 1000 uses %.3f s of processor time", cpu);
  const long before = resident_kib();
  wait_out("GO", &wall, &cpu);
  const long after_first = resident_kib();
  wait_out("GO", &wall, &cpu);
  const long after_second = resident_kib();
  /* The first GO may take up to 8 MiB for things that are set up once. The second may add 256 KiB
     at most, so memory that grows with each wait shows here. */
  check_figure(before > 0 && after_first - before < 8 * 1024 && after_second - after_first <= 256,
               "a GO grows the process by %ld KiB, a second one by %ld KiB", after_first - before,
               after_second - after_first);
  close_session();
}

/* A probe-layer code with its argument record; the text buffer is `text`. */
static uint8_t probe_feature(uint32_t code, uint8_t set, uint32_t value1, void* data, void* data2) {
  /* The record lives on this function's stack, so the library can use it during the call alone;
     the buffers behind data and data2 belong to the caller. */
  kv_probe_feature_arguments arguments = {value1, 0, 0, data, data2};
  return api.special_features(code, set, &arguments);
}

/* Called twice for the same vendor folder. The second mkdir then fails because the folder exists,
   which does no harm. */
static void make_description(const char* support, const char* family, const char* part, const char* text) {
  char path[3 * TEXT_SIZE];
  snprintf(path, sizeof path, "%s/supportFiles_ARM", support);
  mkdir(path, 0700);
  snprintf(path, sizeof path, "%s/supportFiles_ARM/Kvtest", support);
  mkdir(path, 0700);
  snprintf(path, sizeof path, "%s/supportFiles_ARM/Kvtest/%s", support, family);
  mkdir(path, 0700);
  snprintf(path, sizeof path, "%s/supportFiles_ARM/Kvtest/%s/%s.DDF", support, family, part);
  write_text_file(path, text);
}

static void run_probe_features(callback_struct_type* callbacks, const char* support) {
  /* Both descriptions are written before the connect. The second one has two cores, which the
     selection by name further down needs. */
  make_description(support, "K4", "M4", "[runControl]\nnumcores=1\ncore1Type=cortex_M4\ncore1Name=M4\n");
  make_description(support, "K8", "Dual",
                   "[runControl]\nnumcores=2\ncore1Type=cortex_M4\ncore1Name=M4\n"
                   "core2Type=cortex_M4\ncore2Name=DSP\n");
  store_setting("STARTUP", "USE_SWD", "1");
  expect_connected(callbacks, "for the probe layer's features", 1);

  char text[TEXT_SIZE];
  char filter[] = "k8";
  /* The order of the list is left open: the total length, 12 + 1 + 14 = 27, together with both
     names fixes its content either way. */
  check(probe_feature(KV_FEATURE_LIST_DEVICE_DESCRIPTIONS, 1, 0, text, NULL) == 1 &&
            strlen(text) == strlen("Kvtest_K4_M4,Kvtest_K8_Dual") && strstr(text, "Kvtest_K4_M4") != NULL &&
            strstr(text, "Kvtest_K8_Dual") != NULL,
        "the device descriptions of the support tree are listed (%s)", text);
  /* The filter is written in lower case and still finds K8. */
  check(probe_feature(KV_FEATURE_LIST_DEVICE_DESCRIPTIONS, 1, 0, text, filter) == 1 &&
            strcmp(text, "Kvtest_K8_Dual") == 0,
        "the filter k8 keeps Kvtest_K8_Dual (%s)", text);
  check(probe_feature(KV_FEATURE_LIST_DEVICE_DESCRIPTIONS, 1, 6, text, NULL) == 1 &&
            strcmp(text, "Kvtest") == 0,
        "a limit of 6 cuts the list to Kvtest (%s)", text);

  /* Escape 7, 149 asks the probe for its upgrade CRC word. */
  uint8_t high = 0xCC, low = 0xCC;
  /* The conditions run from left to right, so the two bytes are sent before the two replies are
     read, and a failed step stops the rest. */
  const int raw = probe_feature(0x58005556u, 1, 7, NULL, NULL) == 1 &&
                  probe_feature(0x58005557u, 1, 149, NULL, NULL) == 1 &&
                  probe_feature(0x58005559u, 0, 0, &high, NULL) == 1 &&
                  probe_feature(0x58005559u, 0, 0, &low, NULL) == 1;
  check(raw && high == 0x00 && low == 0xA5,
        "raw probe bytes reach the probe and its reply comes back (%02X %02X)", high, low);
  uint32_t bytes_per_second = 0, blocks_per_second = 0;
  const int loopback = probe_feature(KV_FEATURE_LOOPBACK_TEST, 0, 0, &bytes_per_second, &blocks_per_second);
  check(loopback == 1 && bytes_per_second > 0 && blocks_per_second > 0,
        "the loop-back test reports %u bytes and %u blocks per second", (unsigned)bytes_per_second,
        (unsigned)blocks_per_second);

  char dual[] = "Kvtest_K8_Dual";
  /* Loads another description into the open session; from here on the list of cores and the
     selection by name refer to it. */
  check(probe_feature(KV_FEATURE_LOAD_DEVICE_DESCRIPTION, 1, 0, dual, NULL) == 1, "Kvtest_K8_Dual loads");
  check(probe_feature(KV_FEATURE_LIST_CORE_NAMES, 1, 0, text, NULL) == 1 && strcmp(text, "M4,DSP") == 0,
        "its cores are M4,DSP (%s)", text);
  char lower[] = "dsp", dsp[] = "DSP";
  /* Core names are compared exactly, unlike the filter for descriptions above. */
  check(probe_feature(KV_FEATURE_CORE_BY_NAME, 1, 0, lower, NULL) == 0, "dsp does not select DSP");
  check(probe_feature(KV_FEATURE_CORE_BY_NAME, 1, 0, dsp, NULL) == 1 &&
            probe_feature(KV_FEATURE_CORE_BY_NAME, 0, 0, text, NULL) == 1 && strcmp(text, "DSP") == 0,
        "DSP is selected by its name (%s)", text);
  char m4[] = "M4";
  check(probe_feature(KV_FEATURE_CORE_BY_NAME, 1, 0, m4, NULL) == 1, "and M4 again");
  close_session();
}

/* ---- loads ---- */

#define LOAD_RAM 0x20000000u
#define IMAGE_LIMIT 0x4000u
/* Lies 16 bytes into the image. run_loads makes sure that the image is longer than that before the
   byte is used. */
#define CHANGED_BYTE (LOAD_RAM + 0x10u)
#define PC_REGISTER 15u

/* The bytes objcopy put into the binary image; 0 when it cannot be read. */
static size_t read_image(const char* path, uint8_t* bytes, size_t room) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return 0;
  const size_t size = fread(bytes, 1, room, file);
  /* The end-of-file mark is set when fread asks for more than there is. A file that fills the
     buffer exactly or exceeds it therefore gives 0, so an image has to be smaller than the room. */
  const int complete = feof(file);
  fclose(file);
  return complete ? size : 0;
}

static int ram_holds_image(const uint8_t* image, size_t size) {
  static uint8_t ram[IMAGE_LIMIT];
  /* The rig delivers the bytes, and they are compared only if it could read them. The size must
     not exceed IMAGE_LIMIT, which read_image ensures for its callers. */
  return probe_rig_peek(LOAD_RAM, ram, (uint32_t)size) && memcmp(ram, image, size) == 0;
}

static void hload_the_elf_file(const uint8_t* image, size_t size) {
  char line[4 * TEXT_SIZE];
  /* Clears the area first, so that an image from an earlier load cannot pass for this one. */
  fill_with_zero(LOAD_RAM, (uint32_t)size);
  /* Moves the PC away from the entry point, so that finding it there later is the work of the
     load. */
  api.execute_command("PC 20000100");
  clear_output();
  snprintf(line, sizeof line, "HLOAD %s", KVFW_M4_RAM_ELF);
  api.execute_command(line);
  snprintf(line, sizeof line, "%s detected as file type 'ELF/DWARF'.", KVFW_M4_RAM_ELF);
  check(output_count(line) == 1, "HLOAD reads the file as ELF/DWARF");
  check(output_count("Done.") == 1 && output_count("Download time was ") == 1,
        "and ends the download with Done. and its time");
  check(ram_holds_image(image, size), "the RAM holds the %zu bytes of the image", size);
  uint32_t pc = 0;
  const int pc_read = api.get_register(PC_REGISTER, &pc);
  /* Bit 0 is masked out, since it may carry the Thumb state and is no part of the address. */
  check(pc_read == 1 && (pc & ~1u) == KVFW_M4_RAM_ENTRY,
        "the debug information puts the PC on the entry point %X (it is %X)", (unsigned)KVFW_M4_RAM_ENTRY,
        (unsigned)pc);
  check(output_count("Breakpoints set before load") == 0, "without breakpoints there is no warning");
}

static void hload_with_a_breakpoint(void) {
  char line[4 * TEXT_SIZE];
  /* A hardware breakpoint in the flash: the RAM would need the device's RAM ranges. */
  snprintf(line, sizeof line, "BR %X", (unsigned)KVFW_M4_ADD);
  api.execute_command(line);
  clear_output();
  snprintf(line, sizeof line, "HLOAD %s", KVFW_M4_RAM_ELF);
  api.execute_command(line);
  const char* done = strstr(host.output, "Done.");
  const char* warning = strstr(host.output, "Warning - Breakpoints set before load. Use NOBR to clear.");
  /* Compares positions in the collected output: the warning has to come behind the end of the
     download. */
  check(done != NULL && warning != NULL && warning > done,
        "HLOAD with a breakpoint set warns after the download");
  /* Clears the breakpoint, so that the S-record load that follows runs without one. */
  api.execute_command("NOBR");
}

static void load_and_verify_the_srecord_file(const uint8_t* image, size_t size) {
  char line[4 * TEXT_SIZE];
  fill_with_zero(LOAD_RAM, (uint32_t)size);
  clear_output();
  snprintf(line, sizeof line, "LOAD %s", KVFW_M4_RAM_SREC);
  api.execute_command(line);
  check(output_count("Done.") == 1 && ram_holds_image(image, size), "LOAD of the S-record file downloads it");
  clear_output();
  /* The line stays in this buffer, so the same VERIFY can be sent again after the byte has been
     changed. */
  snprintf(line, sizeof line, "VERIFY %s", KVFW_M4_RAM_SREC);
  api.execute_command(line);
  check(output_count(" verified.") == 1 && output_count("Verify time was ") == 1,
        "VERIFY finds the same bytes");

  char fill[64];
  /* First and last address are the same, so one byte is filled. Exclusive or with 0x5A always
     gives a value other than the one in the image, so VERIFY must find a difference. */
  snprintf(fill, sizeof fill, "FILL %X %X %X", (unsigned)CHANGED_BYTE, (unsigned)CHANGED_BYTE,
           (unsigned)(image[CHANGED_BYTE - LOAD_RAM] ^ 0x5Au));
  api.execute_command(fill);
  clear_output();
  api.execute_command(line);
  char difference[64];
  snprintf(difference, sizeof difference, " Verify error at address %08X.", (unsigned)CHANGED_BYTE);
  /* The success text must be absent as well, since an error line followed by "verified" would be
     contradictory. */
  check(output_count(difference) == 1 && output_count(" verified.") == 0,
        "after a byte is changed VERIFY names its address and does not say verified");
}

static void run_loads(callback_struct_type* callbacks) {
  static uint8_t image[IMAGE_LIMIT];
  const size_t size = read_image(KVFW_M4_RAM_BIN, image, sizeof image);
  check(size > CHANGED_BYTE - LOAD_RAM, "the RAM build's image %s is read (%zu bytes)", KVFW_M4_RAM_BIN,
        size);
  /* A shorter image has no byte to change later, so the scenario ends here with the failed check
     and opens no session. */
  if (size <= CHANGED_BYTE - LOAD_RAM) return;
  store_setting("STARTUP", "USE_SWD", "1");
  expect_connected(callbacks, "for the loads", 1);
  hload_the_elf_file(image, size);
  hload_with_a_breakpoint();
  load_and_verify_the_srecord_file(image, size);
  close_session();
}

/* Gives the symbol scenario, which lives in another source file, a view of the static output
   buffer. */
static const char* host_output(void) { return host.output; }

static void run_symbols(callback_struct_type* callbacks, const char* gdb) {
  /* The values are matched to the fields by position, so their order has to follow the declaration
     of dbghost_symbols_host. Passing check along makes the scenario's failures count in the same
     total. */
  const dbghost_symbols_host symbols_host = {api.execute_command, api.get_register,   api.read_data_byte,
                                             api.read_data_word,  api.read_data_long, check,
                                             clear_output,        host_output};
  store_setting("STARTUP", "USE_SWD", "1");
  expect_connected(callbacks, "for the symbols", 1);
  run_symbol_scenario(&symbols_host, gdb);
  close_session();
}

/* ---- a macro file and its transcript ---- */

static int copy_file(const char* from, const char* to) {
  FILE* in = fopen(from, "rb");
  /* The target is opened only when the source could be, so a wrong source name leaves no empty
     file behind. */
  FILE* out = in != NULL ? fopen(to, "wb") : NULL;
  char buffer[4096];
  size_t n = 0;
  int ok = in != NULL && out != NULL;
  while (ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0) ok = fwrite(buffer, 1, n, out) == n;
  if (in != NULL) fclose(in);
  /* fclose stands first in the condition, so the file is closed even after an error. Its result
     counts because buffered bytes may reach the disk just then. */
  if (out != NULL) ok = fclose(out) == 0 && ok;
  return ok;
}

/* Load and verify times differ from run to run: "time was 0.01s" becomes "time was -". */
static void blank_times(char* text) {
  for (char* at = strstr(text, "time was "); at != NULL; at = strstr(at, "time was ")) {
    /* Moves past the phrase that was found, so the next search goes on behind it and the loop
       comes to an end. */
    at += strlen("time was ");
    char* end = strchr(at, '\n');
    const size_t rest = end != NULL ? strlen(end) : 0;
    /* Moves the rest of the text, with its terminator, to just behind the place of the dash. The
       two areas overlap, hence memmove; on a last line without a line end the terminator alone is
       moved. */
    memmove(at + 1, end != NULL ? end : at + strlen(at), rest + 1);
    *at = '-';
  }
}

static int matches_transcript(const char* output, const char* path) {
  /* As large as the output buffer, so that a full output can still be compared with its
     transcript. */
  static char expected[sizeof host.output];
  FILE* file = fopen(path, "rb");
  if (file == NULL) return 0;
  const size_t size = fread(expected, 1, sizeof expected - 1, file);
  fclose(file);
  expected[size] = '\0';
  size_t line = 1;
  size_t i = 0;
  /* Walks as far as the texts agree and counts the line ends passed, so that a difference can be
     reported by its line. */
  for (; output[i] != '\0' && output[i] == expected[i]; ++i) line += output[i] == '\n';
  /* The loop also stops at the end of the output. Equal characters here mean that both texts ended
     together; a longer transcript still counts as different. */
  if (output[i] == expected[i]) return 1;
  printf("the output differs from %s in line %zu\n", path, line);
  return 0;
}

static void run_macro_file(callback_struct_type* callbacks, const char* work, const char* macro,
                           const char* transcript) {
  char macro_path[PATH_MAX];
  char line[PATH_MAX + 8];
  char elf[TEXT_SIZE];
  char transcript_path[PATH_MAX];
  /* Both names are made absolute before chdir, since relative ones would afterwards be looked for
     in the work folder. */
  check(realpath(macro, macro_path) != NULL, "the macro file %s exists", macro);
  if (transcript != NULL)
    check(realpath(transcript, transcript_path) != NULL, "the transcript %s exists", transcript);
  snprintf(elf, sizeof elf, "%s/kvfw_m4.elf", work);
  check(copy_file(KVFW_M4_ELF, elf), "kvfw_m4.elf is copied into %s", work);
  /* The macro file names kvfw_m4.elf without a folder, so the copy has to be in the current folder
     when it runs. */
  check(chdir(work) == 0, "the macro file runs in %s", work);
  store_setting("STARTUP", "USE_SWD", "1");
  expect_connected(callbacks, "for the macro file", 1);
  clear_output();
  snprintf(line, sizeof line, "MACRO %s", macro_path);
  /* A macro may or may not end with a refresh request, so any result but an unknown command is
     accepted. */
  check(api.execute_command(line) != KV_COMMAND_NOT_RECOGNISED, "MACRO %s runs", macro);
  /* Blanked before both the printing and the comparison, so the printed text has the same form as
     a transcript. */
  blank_times(host.output);
  printf("---- output of %s\n%s---- end of the output\n", macro, host.output);
  if (transcript != NULL)
    check(matches_transcript(host.output, transcript_path), "the output matches %s", transcript);
  close_session();
}

static int remove_entry(const char* path, const struct stat* info, int flag, struct FTW* ftw) {
  (void)info;
  (void)flag;
  (void)ftw;
  /* remove takes a file or an empty folder, so a folder's entries have to be gone before it is
     visited. A result other than 0 stops the walk. */
  return remove(path);
}

int main(int argc, char** argv) {
  const int wants_gdb = argc > 2 && strcmp(argv[2], "symbols") == 0;
  const int macro = argc >= 4 && strcmp(argv[2], "macro") == 0;
  /* wants_gdb is 0 or 1 and is added to the count: three arguments as a rule, four for symbols.
     The macro scenario takes four or five. With fewer arguments argv[2] is not touched. */
  if (argc != 3 + wants_gdb && !(macro && argc <= 5)) {
    fprintf(
        stderr,
        "usage: dbghost LIBRARY swd|jtag|unplugged|memory|commands|target|breakpoints|run|features|load|\n"
        "                      notarget|waits\n"
        "       dbghost LIBRARY symbols GDB\n"
        "       dbghost LIBRARY macro FILE [TRANSCRIPT]\n");
    return 2;
  }
  const char* scenario = argv[2];
  const char* tmp = getenv("TMPDIR");
  /* Half the size of the other text buffers, which leaves room for the folder and file names that
     are appended to it. */
  char work[TEXT_SIZE / 2];
  snprintf(work, sizeof work, "%s/dbghost-XXXXXX", tmp != NULL ? tmp : "/tmp");
  if (mkdtemp(work) == NULL) return 2;
  snprintf(host.folder, sizeof host.folder, "%s/ide/dbghost", work);
  char support[TEXT_SIZE];
  snprintf(support, sizeof support, "%s/ide/dbgplug/Kelvane", work);
  /* The rig runs before the library is loaded, so the emulated probe is in place from the
     library's first action on. Status 2 means that no scenario was run. */
  if (!probe_rig_start(support)) return 2;

  /* RTLD_NOW resolves all functions at once, so an unresolved symbol shows here and not in the
     middle of a scenario. */
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  check(library != NULL, "dlopen %s: %s", argv[1], library != NULL ? "loaded" : dlerror());
  if (library != NULL && bind_exports(library)) {
    /* Static, so that the records start as all zero and stay good until the library is gone: while
       it unloads it still calls write_setting. */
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
    /* Attached before the scenario starts, as the lines counted in start come during
       init_interface. */
    attach_debug_output();
    /* The chain ends in the link scenario, which runs over SWD for any word but jtag. */
    if (strcmp(scenario, "unplugged") == 0)
      run_unplugged(&callbacks);
    else if (strcmp(scenario, "memory") == 0)
      run_memory(&callbacks);
    else if (strcmp(scenario, "commands") == 0)
      run_command_lines(&callbacks, work);
    else if (strcmp(scenario, "target") == 0)
      run_target_commands(&callbacks, support);
    else if (strcmp(scenario, "breakpoints") == 0)
      run_breakpoints(&callbacks);
    else if (strcmp(scenario, "run") == 0)
      run_control(&callbacks);
    else if (strcmp(scenario, "features") == 0)
      run_probe_features(&callbacks, support);
    else if (strcmp(scenario, "load") == 0)
      run_loads(&callbacks);
    else if (strcmp(scenario, "notarget") == 0)
      run_without_target(&callbacks);
    else if (strcmp(scenario, "waits") == 0)
      run_waits(&callbacks);
    else if (strcmp(scenario, "symbols") == 0)
      run_symbols(&callbacks, argv[3]);
    else if (macro)
      run_macro_file(&callbacks, work, argv[3], argc == 5 ? argv[4] : NULL);
    else
      run_link(&callbacks, strcmp(scenario, "jtag") != 0);
    /* The count is taken before dlclose, because the settings are saved while the library unloads.
       From then on the pointers in api lead nowhere and must not be called. */
    const int writes = host.setting_writes;
    dlclose(library);
    check(host.setting_writes > writes, "unloading saves the connection settings");
  }
  /* Stopped after the library is unloaded, which may still need the probe until then. */
  probe_rig_stop();
  /* FTW_DEPTH visits the entries of a folder before the folder itself, as remove_entry needs, and
     FTW_PHYS removes links instead of following them out of the work folder. */
  nftw(work, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  printf("%s: %d check(s) failed\n", scenario, host.failures);
  return host.failures == 0 ? 0 : 1;
}
