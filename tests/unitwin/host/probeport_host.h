/* A host of probeport as the GDB server uses it: the eight names it binds,
 * and its three uses of them: the auto-detection of a probe, the listing of
 * the hardware by port class and the port list from the hardware lines. */
#ifndef PROBEPORT_HOST_H
#define PROBEPORT_HOST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct probeport_host {
  void* library; /* the dlopen handle; NULL when the entries were set by hand */
  void (*open_debug_file)(const char* path);
  void (*close_debug_file)(void);
  uint8_t (*reenumerate_all_port_types)(void);
  int32_t (*get_enumerated_number_of_ports)(uint32_t port_class_or_code);
  const char* (*get_port_descriptor)(uint32_t port_class, uint32_t index);
  const char* (*get_port_descriptor_short)(uint32_t port_class, uint32_t index);
  void (*set_local_machine_ip_number)(const char* address);
  uint8_t (*kv_special_features)(uint32_t code, uint8_t flag, uint32_t index, uint32_t reserved1,
                                 uint32_t reserved2, void* data);
} probeport_host;

typedef void (*probeport_host_sink)(const char* line, void* context);

/* Loads the library with RTLD_LOCAL and binds the eight names; 0 when every
 * one was found, else -1 (and nothing stays loaded). */
int probeport_host_load(probeport_host* host, const char* library_path);
void probeport_host_unload(probeport_host* host);

/* Every use starts like the server's: the support folder (the library's
 * own folder), an optional local network address (NULL: none), then the
 * ARM profile. */
void probeport_host_start(const probeport_host* host, const char* support_folder, const char* local_address);

/* Index 1 of the first class with ports among 3, 5, 7 and 9; its class, or
 * 0 when none has a port. The texts are cut to the buffers. */
uint32_t probeport_host_auto_detect(const probeport_host* host, char* short_text, size_t short_size,
                                    char* long_text, size_t long_size);

/* Every port's long description, classes 3, 5, 4, 6, 7, 8 and 9 in turn,
 * after a new enumeration; lines "class <c> : <description>". */
void probeport_host_list_hardware(const probeport_host* host, probeport_host_sink sink, void* context);

/* The hardware lines; the number of lines. */
int32_t probeport_host_port_list(const probeport_host* host, probeport_host_sink sink, void* context);

#ifdef __cplusplus
}
#endif

#endif
