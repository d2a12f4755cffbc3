# Cortex-A53 in AArch32 state, Thumb (T32) instruction set.
set(KV_TOOLCHAIN_ISA_FLAGS "-mthumb")
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnueabihf.cmake)
