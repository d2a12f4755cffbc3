# The vector groups, one line per file in this folder: vectors/<family>.c
# beside mathlib/src/<family>.c. A file named <family>_<tag>.c runs only in
# the builds that have the tag (mathlib/cmake/Oxlen.cmake).
set(OXVEC_GROUP_FILES
  oxlen_types.c
  oxlen_types_flt.c
  oxlen_version.c
  oxlen_steps.c
  kora.c
)
