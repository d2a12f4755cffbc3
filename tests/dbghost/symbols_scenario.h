/* dbghost's symbol scenario: the debug symbols of the test firmware through
 * command lines, against gdb-multiarch on the same ELF files. */
#ifndef KV_DBGHOST_SYMBOLS_SCENARIO_H
#define KV_DBGHOST_SYMBOLS_SCENARIO_H

#include "kv/debugcore_api.h"

/* What the scenario needs of the host: the library's exports and its checks. */
typedef struct dbghost_symbols_host {
  execute_command_fn* execute_command;
  get_register_fn* get_register;
  read_data_byte_fn* read_data_byte;
  read_data_word_fn* read_data_word;
  read_data_long_fn* read_data_long;
  void (*check)(int held, const char* what, ...);
  void (*clear_output)(void);
  /* Every output text since the last clear_output. */
  const char* (*output)(void);
} dbghost_symbols_host;

/* With the library connected to the emulated M4: loads each DWARF build of
 * kvfw_m4 with HLOAD, runs to kvfw_add by name and compares expressions,
 * their values and source-level steps with gdb's answers. */
void run_symbol_scenario(const dbghost_symbols_host* host, const char* gdb);

#endif /* KV_DBGHOST_SYMBOLS_SCENARIO_H */
