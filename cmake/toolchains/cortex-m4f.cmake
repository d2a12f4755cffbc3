# Cortex-M4 with its single-precision FPU, hard-float ABI, run on the MPS2 AN386 image.
set(KV_TOOLCHAIN_CPU_FLAGS "-mcpu=cortex-m4 -mthumb -mfpu=fpv4-sp-d16 -mfloat-abi=hard")
set(KV_TOOLCHAIN_BOARD mps2-an386)
include(${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi.cmake)
