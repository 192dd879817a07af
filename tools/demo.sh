#!/bin/sh
# Stamps copies of the launcher for a Python-kind and a Bash-kind target and
# runs them under Wine. The test child stands in for the interpreters: it
# prints the command line it was given and exits with TEST_CHILD_EXIT_CODE.
# Usage: demo.sh BUILD_DIR (run through the build tree's wine-run)
set -eu
build=$1
bin=$build/bin
demo=$build/demo
wine_run=$build/cmake-win/wine-run
# Runs a Windows program, shows its output without CRs, keeps its status.
run() {
  status=0
  "$wine_run" "$@" >"$demo/output" 2>&1 || status=$?
  tr -d '\r' <"$demo/output"
}
winpath() { winepath -w "$1" 2>/dev/null; }

rm -rf "$demo"
mkdir -p "$demo/python" "$demo/sh/bin"
cp "$bin/test_child.exe" "$demo/python/python.exe"
cp "$bin/test_child.exe" "$demo/sh/bin/bash.exe"

echo "== stamping with the host's launch_info"
"$build/host/launch_info" write "$bin/launcher.exe" "$demo/hello.exe" \
  binary_type=Python workspace_name=demo \
  "python_bin_path=$(winpath "$demo/python/python.exe")"
"$build/host/launch_info" write "$bin/launcher.exe" "$demo/greet.exe" \
  binary_type=Bash workspace_name=demo \
  "bash_bin_path=$(winpath "$demo/sh/bin/bash.exe")"
"$build/host/launch_info" read "$demo/hello.exe"
echo "launcher.exe: $(stat -c %s "$bin/launcher.exe") bytes; each stamped copy carries it"

echo
echo "== hello.exe --print_launcher_command 'a b' 'say \"hi\"'"
run "$demo/hello.exe" --print_launcher_command "a b" 'say "hi"'
echo "exit code: $status"

echo
echo "== hello.exe 'a b' '*' (the interpreter exits with 3)"
TEST_CHILD_ECHO=1 TEST_CHILD_EXIT_CODE=3 run "$demo/hello.exe" "a b" "*"
echo "exit code through the launcher: $status"

echo
echo "== greet.exe 'x;reboot' 'it'\''s' (bash exits with 5)"
TEST_CHILD_ECHO=1 TEST_CHILD_EXIT_CODE=5 run "$demo/greet.exe" "x;reboot" "it's"
echo "exit code through the launcher: $status"

echo
echo "== a launcher without launch info"
run "$bin/launcher.exe"
echo "exit code: $status"
