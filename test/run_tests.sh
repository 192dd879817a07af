#!/bin/sh
# Runs the tests of a build tree once with ctest, then reruns only the tests
# that failed the way Wine fails to start a program under parallel load: no
# output at all and over within half a second, or a start that Wine refused
# with ERROR_INTERNAL_ERROR (1359), which a launcher under test reports as
# "(error: 1359)". Each rerun is announced in one line. Any other failure fails the run as it stands, without a rerun;
# a rerun that fails again fails it too.
#   run_tests.sh BUILD_TREE CTEST_ARGS...
set -u
tree=$1
shift
cd "$tree" || exit 2

ctest "$@"
status=$?
[ "$status" -eq 0 ] && exit 0

log=Testing/Temporary/LastTest.log
failed=Testing/Temporary/LastTestsFailed.log
[ -f "$log" ] && [ -f "$failed" ] || exit "$status"

# The log holds each test's output between "Output:" plus a rule and
# "<end of output>", then "Test time = SECONDS sec"; the list of failures
# holds "NUMBER:NAME" lines. Prints the rerun lines, or fails when one
# failure does not look like a start-up failure.
reruns=$(awk -v limit=0.5 '
  FILENAME == ARGV[1] {
    if (sub(/^[0-9]+\/[0-9]+ Test: /, "")) { name = $0; next }
    if ($0 == "Output:") { getline; output = 1; lines = 0; refused = 0; next }
    if (output && $0 == "<end of output>") { output = 0; next }
    if (output) { lines++; if (index($0, "(error: 1359)")) refused = 1; next }
    if ($0 ~ /^Test time = /) {
      seconds[name] = (lines == 0 && $4 + 0 <= limit) ? $4 : ""
      internal[name] = refused
    }
    next
  }
  {
    name = $0
    sub(/^[0-9]+:/, "", name)
    if (seconds[name] != "")
      text = text "rerun: " name " (no output, over after " seconds[name] \
             " s: Wine did not start it)\n"
    else if (internal[name])
      text = text "rerun: " name " (Wine refused to start a child: error 1359)\n"
    else
      exit 1
  }
  END { printf "%s", text }
' "$log" "$failed") || exit "$status"

printf '%s\n' "$reruns"
ctest "$@" --rerun-failed
