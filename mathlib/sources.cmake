# The function library's source files in mathlib/src, one line per file.
# A file named <family>_<tag>.c is compiled only in the builds that have the
# tag (tags: cmake/Oxlen.cmake, builds and their tags: builds.cmake); for
# example telvo_sin_flt.c holds the FLT variants that the cores without an
# FPU do not get.
set(OXLEN_SOURCES
  oxlen_version.c
)
