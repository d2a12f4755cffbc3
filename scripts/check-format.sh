#!/usr/bin/env bash
# Fails when a C or C++ source outside tests/ strays from the .clang-format that governs it.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.c' '*.h' '*.cpp' ':!tests' | xargs -0 clang-format-14 --dry-run --Werror
