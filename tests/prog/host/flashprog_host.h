/* A host of libflashprog in plain C, the way the session library and IDE
 * plug-ins are: it loads the library with RTLD_LOCAL, binds the thirteen
 * names, and offers the callbacks of a host record: output lines, a settings
 * store, its folder, and a status window on the host link whose Abort button
 * can be pressed. One host per process. */
#ifndef FLASHPROG_HOST_H
#define FLASHPROG_HOST_H

#include <stddef.h>
#include <stdint.h>

#include "kv/flashprog_api.h"
#include "kv/host_records.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct flashprog_library {
  void* handle;
  prog_init_interface_fn* prog_init_interface;
  prog_close_interface_fn* prog_close_interface;
  prog_load_connection_information_from_ini_fn* prog_load_connection_information_from_ini;
  prog_save_connection_information_to_ini_fn* prog_save_connection_information_to_ini;
  prog_show_main_window_fn* prog_show_main_window;
  prog_hide_main_window_fn* prog_hide_main_window;
  prog_clear_object_info_fn* prog_clear_object_info;
  prog_add_byte_to_data_storage_fn* prog_add_byte_to_data_storage;
  prog_done_adding_bytes_to_storage_fn* prog_done_adding_bytes_to_storage;
  prog_execute_command_fn* prog_execute_command;
  prog_add_low_level_menus_fn* prog_add_low_level_menus;
  prog_clear_programming_error_fn* prog_clear_programming_error;
  prog_special_features_fn* prog_special_features;
} flashprog_library;

/* 0 when the library loaded and every name was found, else -1 (and nothing
 * stays loaded). */
int flashprog_load(flashprog_library* library, const char* path);
void flashprog_unload(flashprog_library* library);

/* Empties the output, the settings and the window's record; `folder` is the
 * text the folder callback answers. */
void flashprog_host_reset(const char* folder);
void flashprog_host_set_setting(const char* section, const char* key, const char* value);
/* The stored value, or NULL; and the key of the last write (the host's or the library's). */
const char* flashprog_host_setting(const char* section, const char* key);
const char* flashprog_host_last_written_key(void);
/* The server's five slots: output, settings write and read, folder, state record. */
void flashprog_host_fill_server_slots(callback_struct_type* callbacks, vesk_data_struct* state);
/* The host link's three slots, through which the status window is reached. */
void flashprog_host_fill_link_slots(callback_struct_type* callbacks);
/* From now on every poll of the status window answers: Abort was pressed. */
void flashprog_host_press_abort(void);

size_t flashprog_host_output_count(void);
const char* flashprog_host_output(size_t index);
/* 1 when an output line contains the text. */
int flashprog_host_output_contains(const char* text);
/* Status-window requests received of operation 0 show, 1 line, 2 hide, 3 poll. */
int flashprog_host_window_requests(uint8_t operation);
/* Progress steps of a probe firmware update received, and the text of the last one. */
int flashprog_host_update_steps(void);
const char* flashprog_host_last_update_step(void);

#ifdef __cplusplus
}
#endif

#endif
