/* Plays the host side of the library and keeps what it receives in one static record. The
   callbacks store output lines and settings there, link_exchange decodes framed requests, counts
   them and replies through answer, and the query functions read the record back.
   flashprog_host_reset wipes it all, so it comes before any settings or an abort press.
   flashprog_load is independent of the record and only binds the exports. The macro has to stand
   before the first system header to take effect. */
#define _XOPEN_SOURCE 700

#include "flashprog_host.h"
#include "host_record_layout_checks.h"

#include <dlfcn.h>
#include <string.h>
#include <strings.h>

/* Beyond the shared layout checks, the fields this host uses. */
_Static_assert(offsetof(vesk_data_struct, field_283) == 283, "programming error");
_Static_assert(offsetof(vesk_data_struct, do_partitioning) == 1203, "partitioning switch");

#define MAX_LINES 512
#define MAX_SETTINGS 64
/* Includes the terminating zero, so stored texts keep at most 319 characters. */
#define TEXT_SIZE 320
/* Bytes in front of the body, in requests and replies alike. */
#define HEADER 23
#define WINDOW_REQUEST 20
#define UPDATE_REQUEST 7

struct setting {
  char section[TEXT_SIZE];
  char key[TEXT_SIZE];
  char value[TEXT_SIZE];
};

static struct {
  char folder[TEXT_SIZE];
  char lines[MAX_LINES][TEXT_SIZE];
  size_t line_count;
  struct setting settings[MAX_SETTINGS];
  int setting_count;
  char last_written_key[TEXT_SIZE];
  int window_requests[4];
  int abort_pressed;
  int update_steps;
  char last_update_step[TEXT_SIZE];
} host;

/* strncpy writes no terminator when the source fills the space, so the last byte is set by hand;
   longer text is cut. `to` must have TEXT_SIZE bytes. */
static void copy_text(char* to, const char* from) {
  strncpy(to, from, TEXT_SIZE - 1);
  to[TEXT_SIZE - 1] = '\0';
}

/* Section and key match without regard to case. The result points into the table. */
static struct setting* find_setting(const char* section, const char* key) {
  for (int i = 0; i < host.setting_count; ++i)
    if (strcasecmp(host.settings[i].section, section) == 0 && strcasecmp(host.settings[i].key, key) == 0)
      return &host.settings[i];
  return NULL;
}

/* Also serves as the library's write callback. A known pair is overwritten in place; a new one is
   dropped once 64 are stored, but its key still counts as the last written. */
void flashprog_host_set_setting(const char* section, const char* key, const char* value) {
  struct setting* s = find_setting(section, key);
  if (s == NULL && host.setting_count < MAX_SETTINGS) {
    s = &host.settings[host.setting_count++];
    copy_text(s->section, section);
    copy_text(s->key, key);
  }
  if (s != NULL) copy_text(s->value, value);
  copy_text(host.last_written_key, key);
}

const char* flashprog_host_setting(const char* section, const char* key) {
  const struct setting* s = find_setting(section, key);
  return s == NULL ? NULL : s->value;
}

const char* flashprog_host_last_written_key(void) { return host.last_written_key; }

/* Lines after the 512th are dropped, and the caller still gets 1. */
static uint8_t log_output(const char* text) {
  if (host.line_count < MAX_LINES) copy_text(host.lines[host.line_count++], text);
  return 1;
}

static void read_setting(const char* section, const char* key, int32_t max_length, char* buffer) {
  const struct setting* s = find_setting(section, key);
  if (s == NULL) return; /* the default stays in the buffer */
  strncpy(buffer, s->value, (size_t)max_length);
  /* Writes at index max_length, so the buffer needs max_length + 1 bytes. */
  buffer[max_length] = '\0';
}

static const char* get_folder(void) { return host.folder; }

static uint8_t link_connected(void) { return 1; }

static void link_shutdown(void) {}

static uint32_t big_endian_32(const uint8_t* p) {
  /* The casts come before the shifts because a byte promotes to int, where 0x80 << 24 would not
     fit. */
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static void answer(uint8_t* reply, const uint8_t* request, const uint8_t* body, uint32_t body_length) {
  /* The length field counts the header too: a one-byte body gives 24, sent as 00 00 00 18. */
  const uint32_t length = HEADER + body_length;
  memset(reply, 0, HEADER);
  reply[0] = 0xBB;
  reply[1] = 0x66;
  reply[2] = 0x01;
  for (int i = 0; i < 4; ++i) reply[3 + i] = (uint8_t)(length >> (24 - 8 * i));
  /* Returns the request's bytes 7 to 10 inverted, 0x01 as 0xFE. They are read after the reply's
     header was zeroed, so the two buffers must not overlap. */
  for (int i = 0; i < 4; ++i) reply[7 + i] = (uint8_t)~request[7 + i];
  memcpy(reply + HEADER, body, body_length);
}

/* A progress step of a probe firmware update (request 7/1, kind 1): counted,
 * its text kept, answered with TRUE. */
static int update_step(uint8_t* reply, const uint8_t* request, const uint8_t* body, uint32_t length) {
  /* The length test comes first so that the six fixed body bytes are there before they are read;
     body[5] is the text's length. A ten-byte text needs 23 + 6 + 10 = 39. On 0 the caller goes on
     to try the request as one for the window. */
  if (length < HEADER + 6 || body[0] != 0 || body[1] != UPDATE_REQUEST || body[2] != 0 || body[3] != 1 ||
      body[4] != 1 || length < HEADER + 6u + body[5])
    return 0;
  ++host.update_steps;
  /* The text carries no terminator. Its length is one byte, so 255 characters and the added zero
     fit in TEXT_SIZE. */
  memcpy(host.last_update_step, body + 6, body[5]);
  host.last_update_step[body[5]] = '\0';
  const uint8_t yes = 0xFF;
  answer(reply, request, &yes, 1);
  return 1;
}

/* The status window answers every request as shown and done; a poll also
 * says whether Abort was pressed, a message box that it stays open. */
static void link_exchange(uint8_t* reply, uint8_t* request) {
  const uint8_t* body = request + HEADER;
  if (update_step(reply, request, body, big_endian_32(request + 3))) return;
  /* Refusing operations above 3 keeps the index into window_requests in range. A refused request
     leaves the reply untouched. */
  if (big_endian_32(request + 3) < HEADER + 5 || body[0] != 0 || body[1] != WINDOW_REQUEST || body[2] != 0 ||
      body[3] != 1 || body[4] > 3)
    return;
  const uint8_t operation = body[4];
  ++host.window_requests[operation];
  const uint8_t window_answer[2] = {0xFF, operation == 3 && host.abort_pressed ? 0xFF : 0x00};
  answer(reply, request, window_answer, sizeof window_answer);
}

void flashprog_host_reset(const char* folder) {
  /* Also forgets an abort press and the counters. `folder` is copied after the wipe, so it must
     not be text taken from this record. */
  memset(&host, 0, sizeof host);
  copy_text(host.folder, folder);
}

void flashprog_host_fill_server_slots(callback_struct_type* callbacks, vesk_data_struct* state) {
  /* Clears the link slots as well, so flashprog_host_fill_link_slots has to be called after this
     one. */
  memset(callbacks, 0, sizeof *callbacks);
  callbacks->log_output = log_output;
  callbacks->write_setting = flashprog_host_set_setting;
  callbacks->read_setting = read_setting;
  callbacks->get_folder = get_folder;
  callbacks->vesk_data_struct_ptr = state;
}

void flashprog_host_fill_link_slots(callback_struct_type* callbacks) {
  callbacks->javalink_connected = link_connected;
  callbacks->javalink_shutdown = link_shutdown;
  callbacks->javalink_exchange = link_exchange;
}

void flashprog_host_press_abort(void) { host.abort_pressed = 1; }

size_t flashprog_host_output_count(void) { return host.line_count; }
const char* flashprog_host_output(size_t index) { return index < host.line_count ? host.lines[index] : ""; }

int flashprog_host_output_contains(const char* text) {
  for (size_t i = 0; i < host.line_count; ++i)
    if (strstr(host.lines[i], text) != NULL) return 1;
  return 0;
}

int flashprog_host_window_requests(uint8_t operation) {
  return operation < 4 ? host.window_requests[operation] : 0;
}

int flashprog_host_update_steps(void) { return host.update_steps; }
const char* flashprog_host_last_update_step(void) { return host.last_update_step; }

/* Looks a symbol up under its member's name and stores it through a void**, since ISO C has no
   conversion from void* to a function pointer. Needs `library`, `handle` and `missing` in scope. */
#define BIND(name)                                    \
  do {                                                \
    *(void**)(&library->name) = dlsym(handle, #name); \
    if (library->name == NULL) missing = 1;           \
  } while (0)

int flashprog_load(flashprog_library* library, const char* path) {
  memset(library, 0, sizeof *library);
  /* RTLD_NOW makes an unresolved symbol fail here and not at a later call. */
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == NULL) return -1;
  int missing = 0;
  BIND(prog_init_interface);
  BIND(prog_close_interface);
  BIND(prog_load_connection_information_from_ini);
  BIND(prog_save_connection_information_to_ini);
  BIND(prog_show_main_window);
  BIND(prog_hide_main_window);
  BIND(prog_clear_object_info);
  BIND(prog_add_byte_to_data_storage);
  BIND(prog_done_adding_bytes_to_storage);
  BIND(prog_execute_command);
  BIND(prog_add_low_level_menus);
  BIND(prog_clear_programming_error);
  BIND(prog_special_features);
  if (missing) {
    dlclose(handle);
    memset(library, 0, sizeof *library);
    return -1;
  }
  library->handle = handle;
  return 0;
}

void flashprog_unload(flashprog_library* library) {
  if (library->handle != NULL) dlclose(library->handle);
  /* Clears the handle too, so a second unload does nothing. */
  memset(library, 0, sizeof *library);
}
