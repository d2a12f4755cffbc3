/* probeport: the background-debug cable library's C interface. Hosts load
 * the library by name and bind the functions they use by name. Texts are
 * 8-bit and NUL-terminated; returned texts live in the library's static
 * buffers until the next call that writes the same buffer. Booleans are
 * one byte, 0 or 1. No call lets a failure escape: each returns its
 * failure value (0, or the empty text) instead. */
#ifndef PROBEPORT_H
#define PROBEPORT_H

#include <stdint.h>

#define PROBEPORT_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Library, versions and debug file. */
PROBEPORT_API const char* version(void);
PROBEPORT_API uint16_t get_dll_version(void);
PROBEPORT_API uint16_t get_cable_version(void);
PROBEPORT_API uint16_t read_cable_version(void);
PROBEPORT_API void check_revB_cable_or_later(void);
PROBEPORT_API uint8_t check_cable_error(void);
PROBEPORT_API void open_debug_file(const char* path);
PROBEPORT_API void close_debug_file(void);
PROBEPORT_API uint32_t put_corba_identifier(const char* identifier);

/* Special features: the support folder and the hardware list. */
#define PROBEPORT_BUILD_HARDWARE_LIST 0x58003473u
#define PROBEPORT_GET_HARDWARE_LINE 0x58003474u
#define PROBEPORT_SET_SUPPORT_FOLDER 0x58006000u
PROBEPORT_API uint8_t kv_special_features(uint32_t code, uint8_t flag, uint32_t index, uint32_t reserved1,
                                          uint32_t reserved2, void* data);

/* Architecture selection (probe profiles 200, 201, 203..208). */
PROBEPORT_API void set_detect_interface_to_zunfo(void);
PROBEPORT_API void set_detect_interface_to_tvx(void);
PROBEPORT_API void set_detect_interface_to_arm(void);
PROBEPORT_API void set_detect_interface_to_ppcnexus(void);
PROBEPORT_API void set_detect_interface_to_mirtok(void);
PROBEPORT_API void set_detect_interface_to_dravin(void);
PROBEPORT_API void set_detect_interface_to_dsc(void);
PROBEPORT_API void set_detect_interface_to_tvxv1(void);

/* Ports: class 1..9 and an index from 1. */
PROBEPORT_API uint8_t reenumerate_all_port_types(void);
PROBEPORT_API int32_t get_enumerated_number_of_ports(uint32_t port_class_or_code);
PROBEPORT_API const char* get_port_descriptor(uint32_t port_class, uint32_t index);
PROBEPORT_API const char* get_port_descriptor_short(uint32_t port_class, uint32_t index);
PROBEPORT_API int32_t query_number_of_parallel_ports(void);
PROBEPORT_API int32_t query_number_of_usb_devices(void);
PROBEPORT_API const char* get_usb_port_device_serial_number(uint16_t index);
PROBEPORT_API void set_local_machine_ip_number(const char* address);
PROBEPORT_API uint8_t open_port(uint32_t port_class, uint32_t index);
PROBEPORT_API void close_port(void);
PROBEPORT_API void init_port(uint16_t port);
PROBEPORT_API uint8_t init_port_usb(uint16_t index);
PROBEPORT_API void init_port_address(uint16_t io_address);

/* Link settings and synchronisation. */
PROBEPORT_API void set_protocol_options(uint8_t clock_select, uint8_t resynchronise, uint8_t unused1,
                                        uint8_t unused2, uint32_t sync_value);
PROBEPORT_API void preset_communication_speed(uint16_t speed);
PROBEPORT_API uint16_t read_communication_speed(void);
PROBEPORT_API uint8_t set_speed_no_reset(void);
PROBEPORT_API uint8_t do_sync_and_set_io_delay_cnt(uint32_t sync_value);
PROBEPORT_API uint32_t read_bdc_frequency(void);
PROBEPORT_API void reset_cable(void);

/* Background-debug commands. */
PROBEPORT_API uint8_t force_background_mode(void);
PROBEPORT_API uint8_t go_to_background(void);
PROBEPORT_API void resume(void);
PROBEPORT_API void single_step(void);
PROBEPORT_API uint8_t test_for_freeze(void);
PROBEPORT_API uint8_t read_status(void);
PROBEPORT_API void write_control(uint8_t value);
PROBEPORT_API uint16_t read_breakpoint(void);
PROBEPORT_API void write_breakpoint(uint16_t address);
PROBEPORT_API uint8_t read_data_byte(uint32_t address);
PROBEPORT_API uint16_t read_data_word(uint32_t address);
PROBEPORT_API uint32_t read_data_long(uint32_t address);
PROBEPORT_API void write_data_byte(uint32_t address, uint16_t value);
PROBEPORT_API void write_data_word(uint32_t address, uint16_t value);
PROBEPORT_API void write_data_long(uint32_t address, uint32_t value);
PROBEPORT_API void get_data_byte_block(uint32_t address, uint32_t count, uint8_t* buffer);
PROBEPORT_API void put_data_byte_block(uint32_t address, uint32_t count, const uint8_t* buffer);
PROBEPORT_API void get_cpu_values(uint16_t* pc, uint16_t* sp, uint8_t* h, uint8_t* x, uint8_t* a,
                                  uint8_t* ccr);
PROBEPORT_API void put_cpu_values(uint16_t* pc, uint16_t* sp, uint8_t* h, uint8_t* x, uint8_t* a,
                                  uint8_t* ccr);
PROBEPORT_API uint16_t data_from_cpu_value(void);
PROBEPORT_API void drive_bgnd_low(void);
PROBEPORT_API void drive_bgnd_tristate(void);
PROBEPORT_API uint8_t read_voltage(void);

/* Image loaders. */
PROBEPORT_API uint8_t load_bin_file(const char* path, uint32_t start_address);
PROBEPORT_API uint8_t load_srec_file(const char* path, uint32_t address_offset);

/* Target power through a stand-alone programmer. */
PROBEPORT_API void set_halberdtorvex_power_options_during_reset(uint8_t use_relays, uint8_t power_off_on_exit,
                                                                int32_t voltage, uint32_t power_down_delay,
                                                                uint32_t power_up_delay);
PROBEPORT_API void halberdtorvex_turn_power_on(uint8_t hold_background_low);
PROBEPORT_API void halberdtorvex_turn_power_off(void);

#ifdef __cplusplus
}
#endif

#endif
