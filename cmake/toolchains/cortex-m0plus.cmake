# Cortex-M0+ (ARMv6-M, no FPU). qemu has no Cortex-M0+ board; ARMv6-M code runs
# on the Cortex-M3 of the MPS2 AN385 image, since ARMv6-M is a subset of ARMv7-M.
set(KV_TOOLCHAIN_CPU_FLAGS "-mcpu=cortex-m0plus -mthumb -mfloat-abi=soft")
set(KV_TOOLCHAIN_BOARD mps2-an385)
include(${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi.cmake)
