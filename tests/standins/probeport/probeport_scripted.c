/* A probe library whose ports are scripted: KV_STANDIN_PROBE_CLASSES lists
   the port classes that have one port each, in the library's own order of
   enumeration ("9,5"). It keeps a journal of the calls the host makes, read
   through standin_probe_journal. Built also without
   set_local_machine_ip_number. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static char journal[4096];
static char descriptor[128];

/* Finds the end with strlen, so the journal must stay terminated. snprintf keeps it so when it
   fills up: at 4095 characters used, the size left is 1 and just the terminator is written. */
static void note(const char* call) {
  const size_t used = strlen(journal);
  snprintf(journal + used, sizeof journal - used, "%s;", call);
}

static int class_has_port(uint32_t port_class) {
  const char* script = getenv("KV_STANDIN_PROBE_CLASSES");
  char copy[64];
  char* item;
  char* rest;
  if (script == NULL) return 0;
  /* strtok_r writes into the text it splits, so it works on a copy and the environment stays
     whole. With "9,5" and class 5, the item "9" does not match and the loop goes on; "5" does and
     the answer is 1. */
  snprintf(copy, sizeof copy, "%s", script);
  for (item = strtok_r(copy, ",", &rest); item != NULL; item = strtok_r(NULL, ",", &rest))
    if ((uint32_t)strtoul(item, NULL, 10) == port_class) return 1;
  return 0;
}

EXPORT const char* standin_probe_journal(void) { return journal; }

EXPORT void open_debug_file(const char* path) { (void)path; }

EXPORT void close_debug_file(void) {}

EXPORT uint8_t reenumerate_all_port_types(void) { return 1; }

EXPORT int32_t get_enumerated_number_of_ports(uint32_t port_class_or_code) {
  char call[64];
  snprintf(call, sizeof call, "ports(%u)", (unsigned)port_class_or_code);
  note(call);
  /* Codes from 200 on are noted above but not looked up in the script; they answer 0. */
  return port_class_or_code < 200 ? class_has_port(port_class_or_code) : 0;
}

/* Both descriptor functions write the same static buffer, so a caller must copy the text before
   asking again. */
EXPORT const char* get_port_descriptor(uint32_t port_class, uint32_t index) {
  snprintf(descriptor, sizeof descriptor, "USB%u : scripted probe of class %u", (unsigned)index,
           (unsigned)port_class);
  return descriptor;
}

EXPORT const char* get_port_descriptor_short(uint32_t port_class, uint32_t index) {
  snprintf(descriptor, sizeof descriptor, "P%u-%u", (unsigned)port_class, (unsigned)index);
  return descriptor;
}

#ifndef STANDIN_WITHOUT_SET_LOCAL_IP
EXPORT void set_local_machine_ip_number(const char* address) { (void)address; }
#endif

EXPORT uint8_t kv_special_features(uint32_t code, uint8_t set, uint32_t index, uint32_t reserved1,
                                   uint32_t reserved2, void* data) {
  char call[600];
  (void)index;
  (void)reserved1;
  (void)reserved2;
  /* data is printed as a string whatever the code, so it must be null or terminated text; null
     leaves the last field empty. */
  snprintf(call, sizeof call, "feature(%08X,%u,%s)", (unsigned)code, (unsigned)set,
           data != NULL ? (const char*)data : "");
  note(call);
  return 1;
}
