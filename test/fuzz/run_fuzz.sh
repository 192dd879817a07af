#!/bin/sh
# Runs the fuzz targets of a build tree, and folds what they found into the
# repository's corpora.
#
#   run_fuzz.sh run FUZZ_TREE WORK_DIR SECONDS JOBS
#       runs every target for SECONDS seconds, JOBS at a time, and prints
#       each one's runs and coverage. A target starts from its corpus here
#       and its saved failing inputs, and writes new inputs to
#       WORK_DIR/TARGET/corpus. A crash, a sanitizer report or a broken
#       property fails the run; the input is left in WORK_DIR/TARGET/failures
#       and the log in WORK_DIR/TARGET/log.
#   run_fuzz.sh merge FUZZ_TREE WORK_DIR
#       adds to corpus/TARGET here the inputs of WORK_DIR/TARGET/corpus that
#       reach code the corpus does not (libFuzzer's -merge=1).
set -u
here=$(cd "$(dirname "$0")" && pwd)
targets="argument_escaping classpath_jar java_options launch_info_read launch_info_write path_windows runfiles_manifest runfiles_manifest_portable"

# The folder name of a target's corpus and saved failing inputs: a target
# built once more on another path (TARGET_portable) shares its target's.
corpus_name() {
  printf '%s\n' "${1%_portable}"
}

# The inputs a target starts from: its corpus and its saved failing inputs.
inputs() {
  name=$(corpus_name "$1")
  printf '%s\n' "$here/corpus/$name"
  [ -d "$here/crashes/$name" ] && printf '%s\n' "$here/crashes/$name"
  return 0
}

# The dictionary of a target, TARGET.dict or one for its family
# (launch_info.dict for launch_info_read).
dictionary() {
  for name in "$(corpus_name "$1")" "${1%_*}"; do
    if [ -f "$here/$name.dict" ]; then
      printf '%s\n' "-dict=$here/$name.dict"
      return 0
    fi
  done
}

# One target: its log, and its status in WORK_DIR/TARGET/status.
run_one() {
  tree=$1 work=$2 seconds=$3 target=$4
  dir=$work/$target
  # Only this run's failing inputs are reported.
  rm -rf "$dir/failures"
  mkdir -p "$dir/corpus" "$dir/failures"
  # shellcheck disable=SC2046
  "$tree/fuzz_$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$dir/failures/" $(dictionary "$target") \
    "$dir/corpus" $(inputs "$target") >"$dir/log" 2>&1
  echo $? >"$dir/status"
}

# One line for a target's run: runs, their rate, coverage, corpus; or what
# broke and where the input is.
report() {
  work=$1 target=$2
  dir=$work/$target
  status=$(cat "$dir/status" 2>/dev/null || echo missing)
  if [ "$status" = 0 ]; then
    awk -v target="$target" '
      /DONE/ { for (i = 1; i <= NF; i++) {
                 if ($i == "cov:") cov = $(i + 1); if ($i == "ft:") ft = $(i + 1)
                 if ($i == "corp:") { corp = $(i + 1); sub(/\/.*/, "", corp) } } }
      /stat::number_of_executed_units:/ { runs = $2 }
      /stat::average_exec_per_sec:/ { rate = $2 }
      END { printf "fuzz %-26s %10d runs (%d/s), coverage %d edges, %d features, corpus %d inputs\n",
                   target, runs, rate, cov, ft, corp }' "$dir/log"
    return 0
  fi
  echo "fuzz $target: FAILED (exit $status); log $dir/log"
  grep -m 3 -E "broken property|ERROR: |SUMMARY: |runtime error" "$dir/log" | sed 's/^/    /'
  for input in "$dir"/failures/*; do
    [ -e "$input" ] && echo "    input kept: $input"
  done
  return 1
}

case "${1:-}" in
  run)
    [ $# -eq 5 ] || { echo "usage: $0 run FUZZ_TREE WORK_DIR SECONDS JOBS" >&2; exit 2; }
    tree=$2 work=$3 seconds=$4 jobs=$5
    mkdir -p "$work"
    for target in $targets; do rm -f "$work/$target/status"; done
    printf '%s\n' $targets | xargs -P "$jobs" -n 1 sh "$0" one "$tree" "$work" "$seconds"
    failed=0
    for target in $targets; do report "$work" "$target" || failed=1; done
    exit $failed
    ;;
  one)
    run_one "$2" "$3" "$4" "$5"
    ;;
  merge)
    [ $# -eq 3 ] || { echo "usage: $0 merge FUZZ_TREE WORK_DIR" >&2; exit 2; }
    tree=$2 work=$3 failed=0
    for target in $targets; do
      [ -d "$work/$target/corpus" ] || continue
      corpus=$here/corpus/$(corpus_name "$target")
      before=$(ls "$corpus" | wc -l)
      "$tree/fuzz_$target" -merge=1 "$corpus" "$work/$target/corpus" \
        >"$work/$target/merge.log" 2>&1 || { echo "fuzz $target: merge failed, see $work/$target/merge.log"; failed=1; }
      echo "fuzz $target: corpus $before -> $(ls "$corpus" | wc -l) inputs"
    done
    exit $failed
    ;;
  *)
    echo "usage: $0 run|merge ..." >&2
    exit 2
    ;;
esac
