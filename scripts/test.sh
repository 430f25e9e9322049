#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test once, with the formatting and clang-tidy
# checks: one build tree, for a change made now. Warnings are errors.
#
#   scripts/test.sh          the normal build (RelWithDebInfo): every test, then the lint
#   scripts/test.sh --all    also a Release build (-O3, whose optimiser warns about what the others
#                            never see) and an AddressSanitizer + UndefinedBehaviorSanitizer build,
#                            each with every test; what CI runs
set -euo pipefail
all=0
for argument in "$@"; do
  case $argument in
    --all) all=1 ;;
    *)
      echo "usage: scripts/test.sh [--all]" >&2
      exit 2
      ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/setup.sh"
"$root/scripts/check-data.sh"

status=0
run_suite() {
  local dir=$1
  shift
  echo "== build $dir"
  "$root/scripts/build.sh" "$dir" "$@"
  echo "== test $dir"
  ctest --test-dir "$dir" --output-on-failure --timeout 300 -j2 || status=1
}

# Warnings are errors here, though not in a user's build.
strict=-DVFD_WARNINGS_AS_ERRORS=ON
# The lint runs beside the first tree's tests, at the lowest priority: most of those tests wait
# on a port or a server, and the lint takes the processor while they do without slowing them.
echo "== build $root/build"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$strict"
lint_log=$(mktemp)
nice -n 19 "$root/scripts/lint.sh" "$root/build" >"$lint_log" 2>&1 &
lint_pid=$!
echo "== test $root/build (the lint runs beside)"
ctest --test-dir "$root/build" --output-on-failure --timeout 300 -j2 || status=1
echo "== lint"
lint_status=0
wait "$lint_pid" || lint_status=$?
cat "$lint_log"
rm -f "$lint_log"
[ "$lint_status" = 0 ] || status=1
if [ "$all" != 1 ]; then
  exit $status
fi
# The optimiser of a Release build warns about things the others never see.
if [ "${VFD_SKIP_RELEASE:-0}" != 1 ]; then
  run_suite "$root/build-release" -DCMAKE_BUILD_TYPE=Release "$strict"
fi
if [ "${VFD_SKIP_SANITIZE:-0}" != 1 ]; then
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  run_suite "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=address,undefined "$strict"
fi
exit $status
