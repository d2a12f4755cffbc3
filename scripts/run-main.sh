#!/usr/bin/env bash
# Installs, builds and runs the main job of the day.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir=$(bash scripts/build.sh | tail -n 1)
"$dir/tools/kvlog-demo/kvlog-demo"
