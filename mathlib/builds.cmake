# Every build of the function library and its tags. NATIVE builds are made in
# the main build tree; the others through the toolchain file in
# cmake/toolchains/ as sub-builds (cmake/OxlenTargets.cmake, KV_CROSS_TESTS).
#
#           name           toolchain file                   tags
oxlen_build(host           NATIVE                           flt fpuroot exactdiv simd target)
oxlen_build(sim            NATIVE                           flt sim introot normdiv scalar)
oxlen_build(cortex_m0      cortex-m0.cmake                  introot normdiv scalar target)
oxlen_build(cortex_m0plus  cortex-m0plus.cmake              introot normdiv scalar target)
oxlen_build(cortex_m4f     cortex-m4f.cmake                 flt fpuroot normdiv scalar target)
oxlen_build(a53_a32_arm    cortex-a53-aarch32-arm.cmake     flt fpuroot normdiv simd target)
oxlen_build(a53_a32_thumb  cortex-a53-aarch32-thumb.cmake   flt fpuroot normdiv simd target)
oxlen_build(a53_a64        cortex-a53-aarch64.cmake         flt fpuroot exactdiv simd target)
