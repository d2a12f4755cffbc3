/* A debugging session through probeport's background-debug commands. */
#include "probeport_bdc_host.h"

#include <dlfcn.h>
#include <string.h>

/* Binds a loaded library's commands into a table of function pointers and drives them through two
   sessions. The bind step comes first, as both sessions call through the table without checking
   its entries. Each session clears its result, opens the port, stops there if that fails, and
   otherwise runs its commands, reads the link's error state and closes the port. */
static int bind_entry(void* library, const char* name, void* entry, size_t size) {
  void* found = dlsym(library, name);
  if (found == NULL) return -1;
  /* ISO C defines no conversion from an object pointer to a function pointer, so the address is
     copied as bytes. */
  memcpy(entry, &found, size);
  return 0;
}

int probeport_bdc_bind(void* library, probeport_bdc* bdc) {
  int missing = 0;
  memset(bdc, 0, sizeof *bdc);
/* The member's name doubles as the exported name, so the two must match. The OR keeps a single -1
   while the remaining names are still tried. */
#define BIND(name) missing |= bind_entry(library, #name, &bdc->name, sizeof bdc->name)
  BIND(open_port);
  BIND(close_port);
  BIND(check_cable_error);
  BIND(write_data_word);
  BIND(read_data_word);
  BIND(put_data_byte_block);
  BIND(get_data_byte_block);
  BIND(write_breakpoint);
  BIND(read_breakpoint);
  BIND(resume);
  BIND(go_to_background);
  BIND(single_step);
  BIND(test_for_freeze);
  BIND(read_bdc_frequency);
  BIND(get_cpu_values);
  BIND(reset_cable);
  BIND(force_background_mode);
  BIND(load_srec_file);
  BIND(load_bin_file);
#undef BIND
  return missing;
}

void probeport_bdc_demo(const probeport_bdc* bdc, uint32_t port_class, uint32_t index,
                        probeport_bdc_demo_result* result) {
  uint8_t out[PROBEPORT_BDC_DEMO_BLOCK];
  uint8_t back[PROBEPORT_BDC_DEMO_BLOCK];
  uint16_t pc, sp;
  uint8_t h, x, a, ccr;
  unsigned i;
  memset(result, 0, sizeof *result);
  result->opened = bdc->open_port(port_class, index);
  if (!result->opened) return;
  bdc->write_data_word(0x0100, 0x1234);
  result->word_back = bdc->read_data_word(0x0100);
  /* The factor 7 is odd, so the 256 bytes are all different (3, 10, 17 and so on, modulo 256) and
     a shifted or swapped byte shows in the comparison. */
  for (i = 0; i < PROBEPORT_BDC_DEMO_BLOCK; ++i) out[i] = (uint8_t)(i * 7 + 3);
  bdc->put_data_byte_block(0x1000, PROBEPORT_BDC_DEMO_BLOCK, out);
  memset(back, 0, sizeof back);
  bdc->get_data_byte_block(0x1000, PROBEPORT_BDC_DEMO_BLOCK, back);
  result->block_matches = memcmp(out, back, sizeof out) == 0;
  bdc->write_breakpoint(0xC100);
  result->breakpoint_back = bdc->read_breakpoint();
  bdc->resume();
  result->running_after_resume = bdc->test_for_freeze() == 0;
  /* The freeze test is asked only when go_to_background answered nonzero. */
  result->stopped = bdc->go_to_background() && bdc->test_for_freeze();
  bdc->single_step();
  /* Every output needs a place to be written, though just the pc is kept. */
  bdc->get_cpu_values(&pc, &sp, &h, &x, &a, &ccr);
  result->pc_after_step = pc;
  result->bdc_frequency = bdc->read_bdc_frequency();
  result->link_failed = bdc->check_cable_error();
  bdc->close_port();
}

void probeport_bdc_load_program(const probeport_bdc* bdc, uint32_t port_class, uint32_t index,
                                const char* srec_path, uint32_t offset, const char* bin_path,
                                uint32_t bin_address, probeport_bdc_load_result* result) {
  uint16_t sp;
  uint8_t h, x, a, ccr;
  memset(result, 0, sizeof *result);
  result->opened = bdc->open_port(port_class, index);
  if (!result->opened) return;
  bdc->reset_cable();
  result->in_background = bdc->force_background_mode();
  /* Taken before the loads, so that the pc is the one the forced background mode left. */
  bdc->get_cpu_values(&result->pc, &sp, &h, &x, &a, &ccr);
  result->srec_loaded = bdc->load_srec_file(srec_path, offset);
  result->bin_loaded = bdc->load_bin_file(bin_path, bin_address);
  result->link_failed = bdc->check_cable_error();
  bdc->close_port();
}
