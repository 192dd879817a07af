#!/bin/sh
# The runtime that clang links Windows on ARM64 programs with, built once
# into a folder of the build tree from Debian's source packages (Debian has
# no ARM64 MinGW-w64 toolchain): the result is a sysroot for clang's
# aarch64-w64-mingw32 target.
#   include/       MinGW-w64's headers, as Debian's mingw-w64-common has them
#                  (the same for every architecture)
#   lib/           MinGW-w64's C runtime (crt2.o, libmingw32, libmingwex,
#                  libmsvcrt, the import libraries), from mingw-w64's sources;
#                  libgcc.a: compiler-rt's builtins that the code calls
#                  (__chkstk, stack probes of frames past a page); an empty
#                  libgcc_eh.a; libstdc++.a: the two pieces of libstdc++ that
#                  the standard containers call out of line (the hash
#                  table's primes, the hash of bytes), from gcc-12's sources,
#                  and __cxa_pure_virtual
# The C++ headers are those of Debian's x86_64 MinGW-w64 g++ (the toolchain
# file names them): with exceptions and RTTI off they serve ARM64 as well.
#   arm64_runtime.sh APT_DIR FOLDER
set -eu
apt_dir=$1
folder=$2
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$folder/.ready" ] && exit 0

rm -rf "$folder"
mkdir -p "$folder/lib" "$folder/work" "$folder/bin"
folder=$(cd "$folder" && pwd)
work=$folder/work
sources=$apt_dir/sources
sh "$here/private_apt.sh" "$apt_dir" update
for package in mingw-w64=10.0.0-3 llvm-toolchain-14=1:14.0.6-12 gcc-12=12.2.0-14+deb12u1; do
  sh "$here/private_apt.sh" "$apt_dir" source "$sources" "$package"
done
ln -s /usr/share/mingw-w64/include "$folder/include"

target=aarch64-w64-mingw32
cat > "$folder/bin/cc" <<SCRIPT
#!/bin/sh
exec clang-14 --target=$target --sysroot=$folder -Oz "\$@"
SCRIPT
chmod +x "$folder/bin/cc"

# MinGW-w64's C runtime, ARM64 libraries only.
tar xjf "$sources/mingw-w64_10.0.0.orig.tar.bz2" -C "$work" --wildcards '*/mingw-w64-crt/*'
mkdir -p "$work/crt"
(cd "$work/crt" &&
 "$work"/mingw-w64-v10.0.0/mingw-w64-crt/configure --host=$target --prefix="$work/crt-install" \
   --enable-libarm64 --disable-lib32 --disable-lib64 --disable-libarm32 \
   CC="$folder/bin/cc" AR=llvm-ar-14 RANLIB=llvm-ranlib-14 DLLTOOL=llvm-dlltool-14 >/dev/null &&
 make -j"${JOBS:-2}" >"$work/crt.log" 2>&1 && make install >>"$work/crt.log" 2>&1) ||
  { cat "$work/crt.log" >&2; exit 1; }
cp -R "$work"/crt-install/lib*/. "$folder/lib/"

# compiler-rt's __chkstk.
tar xJf "$sources/llvm-toolchain-14_14.0.6.orig.tar.xz" -C "$work" \
  --wildcards '*/compiler-rt/lib/builtins/aarch64/chkstk.S' '*/compiler-rt/lib/builtins/assembly.h'
"$folder/bin/cc" -c "$work"/llvm-toolchain-14_14.0.6/compiler-rt/lib/builtins/aarch64/chkstk.S \
  -o "$work/chkstk.o"
llvm-ar-14 rcD "$folder/lib/libgcc.a" "$work/chkstk.o"
llvm-ar-14 rcD "$folder/lib/libgcc_eh.a"
# The import library of a shared libgcc, which a program linked without
# -static-libgcc names: none, as everything comes from the two above.
llvm-ar-14 rcD "$folder/lib/libgcc_s.a"

# libstdc++'s out-of-line pieces, with the headers they are built against.
tar xzf "$sources/gcc-12_12.2.0.orig.tar.gz" -C "$work" gcc-12-12.2.0/gcc-12.2.0-dfsg.tar.xz
tar xJf "$work/gcc-12-12.2.0/gcc-12.2.0-dfsg.tar.xz" -C "$work" \
  --wildcards '*/libstdc++-v3/src/c++11/hashtable_c++0x.cc' '*/libstdc++-v3/src/shared/*' \
  '*/libstdc++-v3/libsupc++/hash_bytes.cc'
gcc_src=$work/gcc-12.2.0/libstdc++-v3
cat > "$work/pure_virtual.cc" <<'SOURCE'
// A pure virtual function called: nothing can go on.
#include <cstdlib>
extern "C" void __cxa_pure_virtual() { std::abort(); }
SOURCE
cxx_includes="-nostdinc++ -isystem /usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++
  -isystem /usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++/x86_64-w64-mingw32"
for unit in "$gcc_src/src/c++11/hashtable_c++0x.cc" "$gcc_src/libsupc++/hash_bytes.cc" \
            "$work/pure_virtual.cc"; do
  # shellcheck disable=SC2086
  "$folder/bin/cc" -x c++ -std=gnu++17 $cxx_includes -I"$gcc_src/src/shared" \
    -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections -c "$unit" \
    -o "$work/$(basename "$unit" .cc).o"
done
llvm-ar-14 rcD "$folder/lib/libstdc++.a" "$work/hashtable_c++0x.o" "$work/hash_bytes.o" \
  "$work/pure_virtual.o"
rm -rf "$work"
touch "$folder/.ready"
