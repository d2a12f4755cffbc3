# Cortex-M0+ (ARMv6-M, no FPU). qemu has no Cortex-M0+ board, so its test
# programs run on the micro:bit's Cortex-M0, an ARMv6-M core that faults on
# any instruction outside ARMv6-M, and also on the Cortex-M3 of the MPS2
# AN385 image (ARMv6-M code runs unchanged on ARMv7-M).
set(KV_TOOLCHAIN_CPU_FLAGS "-mcpu=cortex-m0plus -mthumb -mfloat-abi=soft")
set(KV_TOOLCHAIN_BOARD microbit)
set(KV_TOOLCHAIN_EXTRA_BOARDS mps2-an385)
include(${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi.cmake)
