# Cortex-A53 in AArch32 state, ARM (A32) instruction set.
set(KV_TOOLCHAIN_ISA_FLAGS "-marm")
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnueabihf.cmake)
