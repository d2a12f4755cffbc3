/* A host of probeport's background-debug commands in plain C: it binds the
 * commands on a loaded library and runs a debugging session on one port:
 * memory and a block out and back, the breakpoint, run, stop and step, and
 * the measured BDC clock; or a program loaded after the forced background
 * mode. */
#ifndef PROBEPORT_BDC_HOST_H
#define PROBEPORT_BDC_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct probeport_bdc {
  uint8_t (*open_port)(uint32_t port_class, uint32_t index);
  void (*close_port)(void);
  uint8_t (*check_cable_error)(void);
  void (*write_data_word)(uint32_t address, uint16_t value);
  uint16_t (*read_data_word)(uint32_t address);
  void (*put_data_byte_block)(uint32_t address, uint32_t count, const uint8_t* buffer);
  void (*get_data_byte_block)(uint32_t address, uint32_t count, uint8_t* buffer);
  void (*write_breakpoint)(uint16_t address);
  uint16_t (*read_breakpoint)(void);
  void (*resume)(void);
  uint8_t (*go_to_background)(void);
  void (*single_step)(void);
  uint8_t (*test_for_freeze)(void);
  uint32_t (*read_bdc_frequency)(void);
  void (*get_cpu_values)(uint16_t* pc, uint16_t* sp, uint8_t* h, uint8_t* x, uint8_t* a, uint8_t* ccr);
  void (*reset_cable)(void);
  uint8_t (*force_background_mode)(void);
  uint8_t (*load_srec_file)(const char* path, uint32_t address_offset);
  uint8_t (*load_bin_file)(const char* path, uint32_t start_address);
} probeport_bdc;

/* 0 when every name was found on the dlopen handle, else -1. */
int probeport_bdc_bind(void* library, probeport_bdc* bdc);

#define PROBEPORT_BDC_DEMO_BLOCK 256u

typedef struct probeport_bdc_demo_result {
  int opened;
  uint16_t word_back;       /* 0x1234 written at 0x0100 */
  int block_matches;        /* 256 bytes at 0x1000 */
  uint16_t breakpoint_back; /* 0xC100 written */
  int running_after_resume; /* the freeze test was 0 */
  int stopped;              /* go_to_background and the freeze test */
  uint16_t pc_after_step;
  uint32_t bdc_frequency;
  int link_failed; /* check_cable_error before the port closed */
} probeport_bdc_demo_result;

void probeport_bdc_demo(const probeport_bdc* bdc, uint32_t port_class, uint32_t index,
                        probeport_bdc_demo_result* result);

typedef struct probeport_bdc_load_result {
  int opened;
  int in_background; /* force_background_mode */
  uint16_t pc;       /* after it: the reset vector */
  int srec_loaded;
  int bin_loaded;
  int link_failed;
} probeport_bdc_load_result;

/* Contacts the probe, forces the target into background and loads the two
 * files (the S-records with `offset`, the binary at `bin_address`). */
void probeport_bdc_load_program(const probeport_bdc* bdc, uint32_t port_class, uint32_t index,
                                const char* srec_path, uint32_t offset, const char* bin_path,
                                uint32_t bin_address, probeport_bdc_load_result* result);

#ifdef __cplusplus
}
#endif

#endif
