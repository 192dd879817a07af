#!/bin/sh
# The compiler launcher of the launcher's own code (MinGW-w64, GCC): each
# function in a section of its own (-ffunction-sections, so that the linker
# can drop those a program does not call), packed at 2-byte alignment.
#
# GCC leaves the alignment of a code section to the assembler, and for
# PE-COFF GNU as gives every section 16-byte alignment and pads its end to
# that, whatever the code needs: some 8 bytes per function, 2 to 3 KB of a
# launcher image. x86 code needs no alignment; 2 bytes keep the lowest bit
# of a function's address clear, which the Itanium C++ ABI takes to mark a
# pointer to a virtual member function. The section flags of GNU as for
# COFF take the alignment as a power of two after the letters ("x1").
#
#   packed_code_sections.sh COMPILER ARGS...   as CMake calls a launcher: a
#   compilation with -c and -o OBJECT goes through assembly text, anything
#   else runs as given.
set -eu
compiler=$1
shift

object=""
compiles=false
previous=""
for argument in "$@"; do
  [ "$previous" = "-o" ] && object=$argument
  [ "$argument" = "-c" ] && compiles=true
  previous=$argument
done
if [ "$compiles" = false ] || [ -z "$object" ]; then
  exec "$compiler" "$@"
fi

assembly="$object.s"
# The same arguments, with -S for -c and the assembly text as the output.
count=$#
previous=""
while [ "$count" -gt 0 ]; do
  argument=$1
  shift
  count=$((count - 1))
  if [ "$previous" = "-o" ]; then
    argument=$assembly
  elif [ "$argument" = "-c" ]; then
    argument=-S
  fi
  set -- "$@" "$argument"
  previous=$argument
done

"$compiler" "$@"
sed -i 's/^\(	\.section	\.text\$[^,]*,"x\)"$/\11"/' "$assembly"
"$compiler" -c "$assembly" -o "$object"
rm -f "$assembly"
