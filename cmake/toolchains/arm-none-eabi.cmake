# Common part of the bare-metal Cortex-M toolchains (arm-none-eabi-gcc, newlib).
# The including file sets KV_TOOLCHAIN_CPU_FLAGS (core and float ABI) and
# KV_TOOLCHAIN_BOARD (the qemu-system-arm machine that runs its test programs)
# and may set KV_TOOLCHAIN_EXTRA_BOARDS (more machines that run them too).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
# No operating system to link against while CMake checks the compiler.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_C_FLAGS_INIT "${KV_TOOLCHAIN_CPU_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${KV_TOOLCHAIN_CPU_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "${KV_TOOLCHAIN_CPU_FLAGS}")

# A test program is an ELF with its vector table at address 0 that reports
# through semihosting: console output on ":tt", the exit status through
# SYS_EXIT_EXTENDED. The program's path follows -kernel.
set(CMAKE_CROSSCOMPILING_EMULATOR
  qemu-system-arm -M ${KV_TOOLCHAIN_BOARD} -display none -monitor none -serial none
  -semihosting-config enable=on,target=native -kernel)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
