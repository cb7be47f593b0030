#!/usr/bin/env bash
# Installs what is missing, builds the engine and the author's tools, and plays the bundled demo
# game. Without a display it runs headless for a few seconds, plays the story to its end with the
# bundled input script (the opening movie, the title, the lines, a choice, the movie, the
# remembered scene, the battle map and the last line) and writes a screenshot of its last frame.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The author's tools too (the package writer and the demo generator): the README's steps use them.
cmake --build build -j "$(nproc)" --target gxplay gxpack gxdemo
cd demo
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export GX_HEADLESS=1 GX_UNPACED=1
  export GX_EXIT_AFTER_FRAMES="${GX_EXIT_AFTER_FRAMES:-960}"
  export GX_INPUT_SCRIPT="${GX_INPUT_SCRIPT:-$PWD/../tools/demo-input.txt}"
  export GX_SCREENSHOT="${GX_SCREENSHOT:-$PWD/../build/demo-screenshot.png}"
  # A save folder of its own, new each run: the input script clicks as a first play does, and a
  # story already read would show its lines at once and be back at the title by the last frame.
  export XDG_DOCUMENTS_DIR="$PWD/../build/demo-documents"
  rm -rf "$XDG_DOCUMENTS_DIR"
  mkdir -p "$XDG_DOCUMENTS_DIR"
  echo "run: no display; running headless, screenshot: $GX_SCREENSHOT"
fi
exec ../build/gxplay
