# Common part of the Cortex-A53 AArch32 toolchains (Debian's arm-linux-gnueabihf
# cross compiler). The including file sets KV_TOOLCHAIN_ISA_FLAGS (the instruction set).
# Test programs run under qemu-arm user mode with the Debian armhf libraries;
# its "max" CPU has every ARMv8-A AArch32 instruction a Cortex-A53 has.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(KV_TOOLCHAIN_SYSROOT /usr/arm-linux-gnueabihf)

set(CMAKE_C_FLAGS_INIT "-mcpu=cortex-a53 -mfpu=neon-fp-armv8 -mfloat-abi=hard ${KV_TOOLCHAIN_ISA_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -cpu max -L ${KV_TOOLCHAIN_SYSROOT})

set(CMAKE_FIND_ROOT_PATH ${KV_TOOLCHAIN_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
