#!/usr/bin/env bash
# Installs what is missing, builds the engine and runs every test: the normal build, the same
# suites under AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=${GX_JOBS:-$(nproc)}  # GX_JOBS caps the parallelism on a shared machine
export LP_NUM_THREADS=2

# Prints how long each step took (wall, and the CPU of its processes), so a slow CI run shows
# which step grew.
step() {
  # The shell running the step (a background step runs in a subshell of its own).
  local name=$1 t0=$SECONDS c0 c1 pid=$BASHPID
  shift
  c0=$(awk '{print $14 + $15 + $16 + $17}' /proc/$pid/stat)
  "$@"
  c1=$(awk '{print $14 + $15 + $16 + $17}' /proc/$pid/stat)
  echo "step: $name $((SECONDS - t0)) s wall, $(((c1 - c0) / $(getconf CLK_TCK))) s CPU" >&2
}

# One command at a time runs beside the next steps: its output is kept until it is joined, and
# it is stopped if the script ends first.
beside_pid=
beside_log=
beside() {
  beside_log=$(mktemp)
  "$@" >"$beside_log" 2>&1 &
  beside_pid=$!
  trap 'kill "$beside_pid" 2>/dev/null || true' EXIT
}
# Waits for it, prints its output and, if it failed, the message given and ends the script.
join_beside() {
  local ok=0
  wait "$beside_pid" || ok=$?
  trap - EXIT
  cat "$beside_log" >&2
  rm -f "$beside_log"
  if [ "$ok" -ne 0 ]; then
    echo "$1" >&2
    exit 1
  fi
}

# These builds are thrown away after their tests: line tables alone (no variable locations)
# still give failures and sanitizer reports their file:line and compile in about half the time;
# the test programs' files compile in batches (GX_UNITY); a faster linker than the default one,
# where there is one, saves most of the link time. The fuzz targets link with the default one
# (GNU ld): it reads the folder libraries in order, so a lower folder that uses a higher one's
# symbol (type info and vtables too) fails to link there, in programs that do not link the
# wiring's objects for their own sake.
fast=(-DGX_UNITY=ON)
if command -v ld.lld >/dev/null; then
  fast+=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
elif command -v ld.gold >/dev/null; then
  fast+=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold)
fi
# A warning fails the build, in every build below (the compilers and sanitizers warn differently).
werror=(-DGX_WERROR=ON)
# The test programs' own files unoptimised: optimising them took half of each build, and their run
# time is spent in the engine and the programs they start, which keep the build's level.
fast+=(-DGX_TEST_OPTIMIZE=-O0)
ci_opts=(-G Ninja -DGX_BENCH=OFF "${werror[@]}" "${fast[@]}")
san_flags="-O1 -g1"
rel_flags="-O2 -g1 -DNDEBUG"  # RelWithDebInfo's optimisation, line tables only

# The folder order first: an include that runs up names itself in a second.
step layers python3 tools/check-layers.py
# Every relative link and anchor of the README and docs/ resolves.
step links python3 tools/check-links.py
step configure cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${fast[@]}" "${werror[@]}" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$rel_flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$rel_flags" >/dev/null
step build cmake --build build -j "$jobs"
# What no include shows: a lower library that uses a higher one's function, object, type info or
# vtable (the symbols of the
# built folder libraries).
step symbols python3 tools/check-layers.py --symbols build

# In a batch, a test file that misses an include one of its batch-mates brings still compiles:
# each test file is compiled alone as well, for its syntax only (no code is made, so it costs a
# fraction of a build), beside the normal build's tests, which leave cores idle while they wait
# on the program. At a low priority, so that the tests keep their pace.
step configure-plain cmake -S . -B build-plain -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGX_BENCH=OFF -DGX_UNITY=OFF \
  "${werror[@]}" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
plain_check() {
  python3 -c 'import json, sys
for e in json.load(open(sys.argv[1])):
    if e["file"].endswith("_test.cpp"):
        print(e["command"] + " -fsyntax-only")' build-plain/compile_commands.json |
    tr '\n' '\0' | nice -n 10 xargs -0 -P "$jobs" -I{} sh -c '{}'
}
beside step compile-plain plain_check
# The guards inside the tests tell a hang from a slow run by the program's progress; CTest's time
# limit is only a backstop, far above what the longest test takes on a machine loaded by other
# work. The end-to-end tests count two of the -j slots each (tests/CMakeLists.txt) and keep some
# 1.6 cores busy: a quarter more slots than cores fills the machine while they run.
test_jobs=$((jobs + (jobs + 3) / 4))
step test ctest --test-dir build -j "$test_jobs" --output-on-failure --timeout 1200
# The tests of a real window skip themselves without a display: once more under Xvfb, which must
# not reset between them (a test that connects while it resets is refused).
step test-window xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir build --output-on-failure --timeout 1200 \
  -R 'WindowReceivesOnlyChangedOrSpoiltFrames|AnExposedOrResizedWindowGetsItsFrameDrawn'
join_beside "compile-plain: a test file does not compile on its own (see above)"

step configure-asan cmake -S . -B build-asan "${ci_opts[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DGX_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG="$san_flags" -DCMAKE_C_FLAGS_DEBUG="$san_flags" >/dev/null
step build-asan cmake --build build-asan -j "$jobs"
# UndefinedBehaviorSanitizer's checks name the type info of the classes they check: the symbol
# check once more over what they use.
step symbols-asan python3 tools/check-layers.py --symbols build-asan
# The ThreadSanitizer build (the sound threads: mixer, refill threads) and the fuzz targets
# compile beside the ASan tests, at a low priority: those leave cores idle while their last
# end-to-end tests run.
step configure-tsan cmake -S . -B build-tsan "${ci_opts[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DGX_TSAN=ON -DCMAKE_CXX_FLAGS_DEBUG="$san_flags" -DCMAKE_C_FLAGS_DEBUG="$san_flags" >/dev/null
fuzz=0
if ls fuzz/*.cpp >/dev/null 2>&1 && command -v clang++ >/dev/null; then
  fuzz=1
  fuzz_flags="-O2 -gline-tables-only -DNDEBUG"
  step configure-fuzz cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${werror[@]}" \
    -DGX_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$fuzz_flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$fuzz_flags" >/dev/null
fi
later_builds() {
  step build-tsan nice -n 10 cmake --build build-tsan -j "$jobs" --target test_media test_platform
  if [ "$fuzz" -eq 1 ]; then
    step build-fuzz nice -n 10 cmake --build build-fuzz -j "$jobs"
  fi
}
beside later_builds
step test-asan ctest --test-dir build-asan -j "$test_jobs" --output-on-failure --timeout 2400
join_beside "build-tsan or build-fuzz failed (see above)"

step test-tsan ctest --test-dir build-tsan -j "$jobs" --output-on-failure --timeout 2400 \
  -L '^(media|platform)$'

if [ "$fuzz" -eq 1 ]; then
  # A short smoke run of each target from its seed folder (if any): catches crashes on the
  # readers' main paths without turning CI into a fuzzing campaign (a slow target, such as the
  # movie player's, stops after a minute instead). Targets run side by side,
  # each in a scratch folder of its own (some write files into their working folder; some change
  # it, so the corpus is named by its full path).
  fuzz_one() {
    local f=$1 name seeds work
    name=$(basename "$f")
    seeds="$PWD/fuzz/corpus/${name#fuzz_}"
    work=$(mktemp -d)
    mkdir "$work/corpus"
    [ -d "$seeds" ] && cp -r "$seeds"/. "$work/corpus"/
    if (cd "$work" && ASAN_OPTIONS=detect_leaks=1 "$f" -runs=20000 -max_total_time=60 -max_len=4096 -timeout=10 "$work/corpus" \
        >"$work/log" 2>&1); then
      echo "fuzz: $name ok"
      rm -rf "$work"
    else
      echo "fuzz: $name FAILED"
      tail -40 "$work/log"
      return 1
    fi
  }
  export -f fuzz_one
  fuzz_all() {
    find "$PWD/build-fuzz" -maxdepth 1 -name 'fuzz_*' -type f -executable | sort |
      xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1"' _ {}
  }
  step fuzz-smoke fuzz_all
fi
