#!/bin/sh
# zig cc / zig c++ for aarch64-windows-gnu, with the options that the build
# gives GCC and clang turned into what zig takes:
#   -Wl,--no-insert-timestamp   refused: dropped (zig writes no time anyway)
#   -mwindows                   ignored: the GUI subsystem as a linker option
#   -municode, -nostartfiles    ignored (zig's start-up code always calls
#                               main): a main that calls wmain is linked
# and a link gets shims.o, what zig's MinGW lacks, and is stripped: zig
# would keep debug data that names the build's own paths (the PDB's among
# them) in the stamping tool that `make dist` ships.
#   ZIG=... ZIG_SHIMS=... compiler.sh cc|c++ ARGS...
set -eu
language=$1
shift
ZIG_GLOBAL_CACHE_DIR=${ZIG_SHIMS%/bin}/cache
ZIG_LOCAL_CACHE_DIR=$ZIG_GLOBAL_CACHE_DIR
export ZIG_GLOBAL_CACHE_DIR ZIG_LOCAL_CACHE_DIR

links=true
wide=false
count=$#
while [ "$count" -gt 0 ]; do
  argument=$1
  shift
  count=$((count - 1))
  case $argument in
    -c|-S|-E|-M|-MM) links=false; set -- "$@" "$argument" ;;
    -Wl,--no-insert-timestamp) ;;
    -mwindows) set -- "$@" -Wl,--subsystem,windows ;;
    -municode|-nostartfiles) wide=true ;;
    *) set -- "$@" "$argument" ;;
  esac
done
if [ "$links" = true ]; then
  set -- "$@" -s "$ZIG_SHIMS/shims.o"
  [ "$wide" = false ] || set -- "$@" "$ZIG_SHIMS/wmain_shim.o"
fi
exec "$ZIG" "$language" -target aarch64-windows-gnu "$@"
