#!/usr/bin/env bash
# Vantor 3D's one entry point.
#   ./build.sh run [ARGS...]  installs what is missing, builds, runs vantor3d with ARGS
#   ./build.sh test           installs, builds, starts the test services, runs every test
#   ./build.sh bench [FILTER] builds the release tree and runs the benchmarks
#   ./build.sh setup          installs the Debian packages only
#   ./build.sh format         rewrites every C++ file in the checked-in clang-format style
#   ./build.sh package        builds the release tree and makes build/package/vantor3d_VERSION_ARCH.deb
#   ./build.sh package-check  makes the package, installs it into a fresh Debian 12 root and runs it there
# VANTOR_QUICK=1 ./build.sh test skips the sanitizer and fuzz trees (for a fast local loop).
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
# Paths below the checkout are hashed relative to it (debug info too), so another clone reuses the
# compiler cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
jobs=$(nproc)
cmd=${1:-run}
shift || true

werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON

setup() { tools/setup/install-packages.sh; }

# The formatter is pinned: another clang-format version lays out the same code differently.
clang_format=clang-format-14
cxx_files() { git ls-files -- '*.cpp' '*.h'; }

# Fails fast, before any build, when a tracked C++ file differs from .clang-format.
check_format() {
  if ! cxx_files | xargs "$clang_format" --dry-run -Werror 2>/tmp/vantor-format.$$; then
    grep -E '^[^ ]+:[0-9]+:[0-9]+: error' /tmp/vantor-format.$$ | cut -d: -f1 | sort -u | sed 's/^/  not formatted: /'
    rm -f /tmp/vantor-format.$$
    echo "run ./build.sh format" >&2
    return 1
  fi
  rm -f /tmp/vantor-format.$$
}

configure() { # dir, extra cmake args...
  local dir=$1; shift
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$dir" -G Ninja -DVANTOR_WARNINGS_AS_ERRORS=$werror "${launcher[@]}" "$@" >/dev/null
}

build_release() {
  configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build/release -j "$jobs" "$@"
}

# Each fuzz/<Target>/ builds fuzz_<name> executables; a seeds/ folder beside the source, if any,
# starts the corpus. An options file there adds libFuzzer arguments for its targets, one a line
# (# starts a comment): flags such as -max_len=N or -dict=PATH, or more seed folders, with paths
# from the repository root. Every target runs for a bounded time.
run_fuzzers() {
  local seconds=${VANTOR_FUZZ_SECONDS:-20}
  # Each target is one process on one core: run as many at once as there are cores (at most 8,
  # so their memory limits fit the machine), each for the same bounded time.
  local slots; slots=$(nproc)
  (( slots > 8 )) && slots=8
  local -a pids=() names=()
  local status=0
  finish_fuzzer() { # index: waits for that target and reports it
    if ! wait "${pids[$1]}"; then
      tail -60 "build/fuzz/${names[$1]}.log"
      echo "fuzz target ${names[$1]} failed"
      status=1
    fi
  }
  local next_to_finish=0
  for src in fuzz/*/; do
    src=${src%/}
    for fuzzer in "build/fuzz/$src"/fuzz_*; do
      [[ -f "$fuzzer" && -x "$fuzzer" ]] || continue
      local name corpus args
      name=$(basename "$fuzzer")
      corpus="build/fuzz/corpus/$name"
      mkdir -p "$corpus"
      args=("$corpus")
      [[ -d "$src/seeds" ]] && args+=("$src/seeds")
      if [[ -f "$src/options" ]]; then
        local line
        while IFS= read -r line || [[ -n "$line" ]]; do
          line=${line%%#*}
          line="${line#"${line%%[![:space:]]*}"}"
          line="${line%"${line##*[![:space:]]}"}"
          # The time limit is the run's own: an options file cannot lengthen CI.
          [[ -z "$line" || "$line" == -max_total_time=* ]] && continue
          args+=("$line")
        done < "$src/options"
      fi
      if (( ${#pids[@]} - next_to_finish >= slots )); then
        finish_fuzzer "$next_to_finish"
        next_to_finish=$((next_to_finish + 1))
      fi
      echo "fuzzing $name for ${seconds}s"
      "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 "${args[@]}" \
        > "build/fuzz/$name.log" 2>&1 &
      pids+=($!)
      names+=("$name")
    done
  done
  while (( next_to_finish < ${#pids[@]} )); do
    finish_fuzzer "$next_to_finish"
    next_to_finish=$((next_to_finish + 1))
  done
  [[ ${#pids[@]} -gt 0 ]] || echo "no fuzz targets built"
  return $status
}

make_package() {
  rm -rf build/package
  cpack --config build/release/CPackConfig.cmake -B build/package >/dev/null
  rm -rf build/package/_CPack_Packages
  ls build/package/vantor3d_*.deb
}

case "$cmd" in
  setup)
    setup
    ;;
  run)
    setup
    build_release --target vantor3d
    [[ "${1:-}" == "--" ]] && shift
    exec build/release/Vantor3D/VantorApp/vantor3d "$@"
    ;;
  format)
    setup
    cxx_files | xargs "$clang_format" -i
    ;;
  test)
    setup
    check_format
    build_release
    # shellcheck source=tools/setup/test-services.sh
    source tools/setup/test-services.sh start
    trap 'tools/setup/test-services.sh stop' EXIT
    status=0
    passed=0
    failed=0
    # Runs ctest, echoing its output, and adds its counts to the totals printed at the end.
    run_ctest() {
      local log; log=$(mktemp)
      local rc=0
      ctest "$@" 2>&1 | tee "$log" || rc=1
      local line; line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
      if [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
        failed=$((failed + BASH_REMATCH[1]))
        passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
      else
        rc=1
      fi
      rm -f "$log"
      return $rc
    }
    echo "== tests (release)"
    run_ctest --test-dir build/release --output-on-failure -j "$jobs" --timeout 300 || status=1
    if [[ "${VANTOR_QUICK:-}" != "1" ]]; then
      echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
      # The sanitizer and fuzz trees only test, so their libraries build in batches too.
      configure build/asan -DCMAKE_BUILD_TYPE=Debug -DVANTOR_SANITIZE=ON -DVANTOR_BUILD_BENCH=OFF \
        -DCMAKE_UNITY_BUILD=ON
      cmake --build build/asan -j "$jobs"
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 600 -LE 'gl|display' || status=1
      echo "== fuzz targets (libFuzzer, ASan + UBSan)"
      CC=clang-16 CXX=clang++-16 configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_FUZZ=ON \
        -DVANTOR_BUILD_TESTS=OFF -DVANTOR_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON
      cmake --build build/fuzz -j "$jobs" --target fuzz_all
      run_fuzzers || { status=1; failed=$((failed + 1)); }
    fi
    echo "tests: $passed passed, $failed failed"
    exit $status
    ;;
  package)
    setup
    build_release
    make_package
    ;;
  package-check)
    setup
    build_release
    make_package
    tools/setup/check-package.sh build/package/vantor3d_*.deb
    ;;
  bench)
    setup
    build_release
    shopt -s nullglob
    ran=0
    for b in build/release/bench/*/bench_*; do
      [[ -x "$b" ]] || continue
      # With a filter, only the programs that hold a matching benchmark run at all.
      if [[ -n "${1:-}" ]] && [[ -z "$("$b" --benchmark_list_tests --benchmark_filter="$1" 2>/dev/null)" ]]; then
        continue
      fi
      echo "== $(basename "$b")"
      "$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true ${1:+--benchmark_filter="$1"}
      ran=$((ran + 1))
    done
    if (( ran == 0 )); then
      echo "no benchmark matches '${1:-}' (names look like BM_LzfseEncode/json_60k; try a part of one)" >&2
      exit 1
    fi
    ;;
  *)
    echo "usage: ./build.sh run|test|bench|package|package-check|setup|format" >&2
    exit 2
    ;;
esac
