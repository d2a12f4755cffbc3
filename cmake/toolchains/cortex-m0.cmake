# Cortex-M0 (ARMv6-M, no FPU), run on the micro:bit's Cortex-M0.
set(KV_TOOLCHAIN_CPU_FLAGS "-mcpu=cortex-m0 -mthumb -mfloat-abi=soft")
set(KV_TOOLCHAIN_BOARD microbit)
include(${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi.cmake)
