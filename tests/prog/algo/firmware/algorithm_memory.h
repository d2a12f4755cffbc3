/* Where the test algorithms and the tests meet in the emulated M4's memory:
   flash at 0 (256 KiB), RAM at 0x20000000 (64 KiB). The algorithms' code
   lies at the start of RAM; the words from KVALGO_PROBE_WORDS on are not
   part of any code image and so survive a load. */
#ifndef KVALGO_ALGORITHM_MEMORY_H
#define KVALGO_ALGORITHM_MEMORY_H

#define KVALGO_FLASH_BASE 0x00000000u
#define KVALGO_FLASH_SIZE 0x00040000u

/* The emulated flash controller's registers, and the flash's sectors from
   its base: the model is configured from this table, and the algorithms
   read the layout back from the controller. */
#define KVALGO_FLASH_CONTROLLER 0x400E0000u
#define KVALGO_SECTOR_RUNS                          \
  {                                                 \
    {4u, 0x4000u}, {1u, 0x10000u}, { 1u, 0x20000u } \
  }

/* Programming this key at this flash address lifts the protection of every
   sector; the rig gives both to the model, and the running algorithm reads
   them back from the controller for the unlock command. */
#define KVALGO_UNLOCK_ADDRESS 0x00000400u
#define KVALGO_UNLOCK_KEY \
  { 0x55, 0x4E, 0x4C, 0x4B, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x01, 0x23, 0x45, 0x67 }

#define KVALGO_CLASSIC_STACK 0x20003000u
#define KVALGO_CLASSIC_BUFFER 0x20004000u

#define KVALGO_RUNNING_STACK 0x20003000u
/* Each buffer is followed by its 64-byte mailbox. */
#define KVALGO_RUNNING_BUFFER_A 0x20004000u
#define KVALGO_RUNNING_BUFFER_B 0x20006400u
#define KVALGO_RUNNING_BUFFER_SIZE 0x2000u
/* Where the running algorithm leaves the structures it reports. */
#define KVALGO_RUNNING_STRUCTURE 0x20008800u
#define KVALGO_RUNNING_STRUCTURE_SIZE 0x400u

#define KVALGO_PROBE_WORDS 0x2000F000u
#define KVALGO_INIT_COUNT (KVALGO_PROBE_WORDS + 0x00u)
#define KVALGO_INIT_CLOCK (KVALGO_PROBE_WORDS + 0x04u)
#define KVALGO_INIT_PARAMETER (KVALGO_PROBE_WORDS + 0x08u)
#define KVALGO_ENABLE_COUNT (KVALGO_PROBE_WORDS + 0x20u)
#define KVALGO_RUNNING_CLOCK (KVALGO_PROBE_WORDS + 0x24u)
/* Bytes the running algorithm adds to every length it reports (structures,
   unlock data), so that a test can have it claim more than it wrote. */
#define KVALGO_REPORT_PADDING (KVALGO_PROBE_WORDS + 0x28u)
/* The classic file's preparation script writes a routine here and runs it. */
#define KVALGO_PREPARE_ROUTINE 0x2000E000u

#define KVALGO_WORD(address) (*(volatile uint32_t*)(address))

#endif
