#!/bin/sh
# Stamps copies of the launcher for a Python-kind, a Bash-kind, two
# Java-kind targets (a short and an over-long classpath) and a Native-kind
# target (a tool in the runfiles of another repository), and a copy of its
# GUI twin for a Python-kind target, and runs them under Wine. The test child stands in for the interpreters: it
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
mkdir -p "$demo/python" "$demo/sh/bin" "$demo/jdk/bin"
cp "$bin/test_child.exe" "$demo/python/python.exe"
cp "$bin/test_child.exe" "$demo/python/pythonw.exe"
cp "$bin/test_child.exe" "$demo/sh/bin/bash.exe"
cp "$bin/test_child.exe" "$demo/jdk/bin/java.exe"

echo "== stamping with the host's launch_info"
"$build/host/launch_info" write "$bin/launcher.exe" "$demo/hello.exe" \
  binary_type=Python workspace_name=demo \
  "python_bin_path=$(winpath "$demo/python/python.exe")"
"$build/host/launch_info" write "$bin/launcher.exe" "$demo/greet.exe" \
  binary_type=Bash workspace_name=demo \
  "bash_bin_path=$(winpath "$demo/sh/bin/bash.exe")"
"$build/host/launch_info" write "$bin/launcher.exe" "$demo/app.exe" \
  binary_type=Java workspace_name=demo java_start_class=demo.Main \
  "java_bin_path=$(winpath "$demo/jdk/bin/java.exe")" jvm_flags=-Xmx256m \
  classpath="lib/app.jar;lib/util.jar"
# An over-long classpath: 150 entries of some 60 characters.
long=""
i=0
while [ $i -lt 150 ]; do
  long="$long${long:+;}$(winpath "$demo")\\lib\\a-long-dependency-name-number-$i.jar"
  i=$((i + 1))
done
"$build/host/launch_info" write "$bin/launcher.exe" "$demo/big.exe" \
  binary_type=Java workspace_name=demo java_start_class=demo.Main \
  "java_bin_path=$(winpath "$demo/jdk/bin/java.exe")" jvm_flags= \
  "classpath=$long"
# A Native target: a formatter of another repository in the runfiles
# directory, with two leading arguments, one of them a runfiles path, and
# a variable whose value is one too.
mkdir -p "$demo/fmt.exe.runfiles/fmt_tool/bin" "$demo/fmt.exe.runfiles/demo/conf"
cp "$bin/test_child.exe" "$demo/fmt.exe.runfiles/fmt_tool/bin/fmt.exe"
echo "indent = 4" >"$demo/fmt.exe.runfiles/demo/conf/style.toml"
: >"$demo/fmt.exe.runfiles/demo/conf/words.txt"
"$build/host/launch_info" write "$bin/launcher.exe" "$demo/fmt.exe" \
  binary_type=Native workspace_name=demo program=../fmt_tool/bin/fmt.exe \
  argument_count=2 argument_1=--config argument_2=conf/style.toml runfiles_arguments=2 \
  environment_count=2 environment_1=FMT_MODE=strict environment_2=FMT_WORDS=conf/words.txt \
  runfiles_environment=2
# The GUI twin, for a target with a window of its own.
"$build/host/launch_info" write "$bin/launcherw.exe" "$demo/window.exe" \
  binary_type=Python workspace_name=demo \
  "python_bin_path=$(winpath "$demo/python/pythonw.exe")"
"$build/host/launch_info" read "$demo/hello.exe"
"$build/host/launch_info" read "$demo/window.exe"
echo "launcher.exe: $(stat -c %s "$bin/launcher.exe") bytes; each stamped copy carries it"
echo "launcherw.exe: $(stat -c %s "$bin/launcherw.exe") bytes, the same launcher for the GUI subsystem"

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
echo "== app.exe --debug x (a Java target; the JVM exits with 7)"
TEST_CHILD_ECHO=1 TEST_CHILD_EXIT_CODE=7 run "$demo/app.exe" --debug x
echo "exit code through the launcher: $status"

echo
echo "== big.exe --print_launcher_command y (150 entries go through a classpath jar)"
run "$demo/big.exe" --print_launcher_command y
echo "exit code: $status"
TEST_CHILD_KEEP_CLASSPATH="$(winpath "$demo/kept.jar")" TEST_CHILD_EXIT_CODE=9 \
  run "$demo/big.exe" y
echo "run for real, exit code through the launcher: $status"
echo "the start of the jar's manifest (the launcher deleted the jar itself):"
tr -d '\r' <"$demo/kept.jar" | grep -a -A2 'Manifest-Version' | sed 's/^.*Manifest-Version/Manifest-Version/'
echo "jars, manifests and junction directories left beside the launcher: $(cd "$demo" && ls -d big-* big.exe.j* 2>/dev/null | wc -l)"

echo
echo "== fmt.exe --print_launcher_command 'a b.c' (a Native target)"
run "$demo/fmt.exe" --print_launcher_command "a b.c"
echo "exit code: $status"
echo "fmt.exe 'a b.c' (the formatter exits with 6):"
TEST_CHILD_ECHO=1 TEST_CHILD_EXIT_CODE=6 run "$demo/fmt.exe" "a b.c"
echo "exit code through the launcher: $status"
echo "what it found in the runfiles and set, from its trace:"
KORVAT_LAUNCHER_TRACE=1 run "$demo/fmt.exe" | grep -E 'trace: (short form|runfiles path|set FMT)'

echo
echo "== window.exe 'a b' (a GUI copy; pythonw exits with 4)"
echo "(from Explorer it opens no console window; given standard handles, as"
echo "here, it and its child write to them, and without them its text is"
echo "shown in a message box)"
TEST_CHILD_ECHO=1 TEST_CHILD_EXIT_CODE=4 run "$demo/window.exe" "a b"
echo "exit code through the launcher: $status"
echo "window.exe --print_launcher_command:"
run "$demo/window.exe" --print_launcher_command
echo "exit code: $status"

echo
echo "== a launcher without launch info"
run "$bin/launcher.exe"
echo "exit code: $status"
