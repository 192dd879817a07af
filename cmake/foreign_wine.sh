#!/bin/sh
# A Wine of another architecture for the tests of its images, from Debian's
# packages of that architecture unpacked into a folder of the build tree
# (nothing is installed, and binfmt_misc is neither used nor touched):
#   i386   32-bit Wine, run as it is;
#   arm64  Wine for Windows on ARM64, whose loader and server run under
#          qemu-user.
# Each ELF program's interpreter is set to the folder's own dynamic loader,
# and the folder's libraries come first on the library path. bin/ gets
# `wine`, `wine-stable` (which Debian's wineboot and friends start) and
# `wineserver` for that Wine; wine-run puts bin/ first on PATH.
#   foreign_wine.sh ARCH APT_DIR FOLDER
set -eu
arch=$1
apt_dir=$2
folder=$3
here=$(cd "$(dirname "$0")" && pwd)

# Pinned, so that every build tree tests under the same Wine. Only what the
# tests reach: the loader, the server, the C library, and X11 for the GUI
# twin's message boxes, FreeType and Fontconfig for its fonts (without them
# every Wine process says so on standard error); the rest of libwine's dependencies serve devices and
# media that no test uses.
wine=8.0~repack-4
common="libwine:$arch=$wine libc6:$arch=2.36-9+deb12u15 libgcc-s1:$arch=12.2.0-14+deb12u1
  libunwind8:$arch=1.6.2-3 liblzma5:$arch=5.4.1-1+deb12u2
  libx11-6:$arch=2:1.8.4-2+deb12u2 libxext6:$arch=2:1.3.4-1+b1 libxcb1:$arch=1.15-1
  libxau6:$arch=1:1.0.9-1 libxdmcp6:$arch=1:1.1.2-3 libbsd0:$arch=0.11.7-2
  libmd0:$arch=1.0.4-2 libfreetype6:$arch=2.12.1+dfsg-5+deb12u4
  libfontconfig1:$arch=2.14.1-4 libpng16-16:$arch=1.6.39-2+deb12u6
  zlib1g:$arch=1:1.2.13.dfsg-1+deb12u1 libbrotli1:$arch=1.0.9-2+deb12u1
  libexpat1:$arch=2.5.0-1+deb12u6 libz-mingw-w64=1.2.13+dfsg-1"
case $arch in
  i386)
    packages="wine32:i386=$wine $common"
    triplet=i386-linux-gnu
    interpreter=lib/ld-linux.so.2
    programs="usr/lib/wine/wine usr/lib/wine/wineserver32"
    loader=usr/lib/wine/wine
    server=usr/lib/wine/wineserver32
    emulator=""
    ;;
  arm64)
    # qemu-user from its package unpacked here too: installed, its
    # scripts would register it with binfmt_misc where binfmt-support is.
    packages="wine64:arm64=$wine $common qemu-user-static:amd64=1:7.2+dfsg-7+deb12u18+b3"
    triplet=aarch64-linux-gnu
    interpreter=lib/ld-linux-aarch64.so.1
    programs="usr/lib/wine/wine64 usr/lib/wine/wineserver64"
    loader=usr/lib/wine/wine64
    server=usr/lib/wine/wineserver64
    emulator=usr/bin/qemu-aarch64-static
    ;;
  *)
    echo "foreign_wine.sh: no Wine for $arch" >&2
    exit 2
    ;;
esac

# Made again when the packages change.
[ "$(cat "$folder/.ready" 2>/dev/null)" = "$packages" ] && exit 0

rm -rf "$folder"
mkdir -p "$folder/root" "$folder/bin"
root=$(cd "$folder/root" && pwd)
bin=$(cd "$folder/bin" && pwd)
sh "$here/private_apt.sh" "$apt_dir" update
# shellcheck disable=SC2086
sh "$here/private_apt.sh" "$apt_dir" download "$apt_dir/debs-$arch" $packages
for deb in "$apt_dir/debs-$arch"/*.deb; do dpkg -x "$deb" "$root"; done
for program in $programs; do
  patchelf --set-interpreter "$root/$interpreter" "$root/$program"
done
# Debian's trigger (libwine's postinst) puts MinGW's zlib1.dll among Wine's
# own DLLs, marked as built in; without it Wine reports it missing.
if [ "$arch" = i386 ]; then
  zlib=$root/usr/i686-w64-mingw32/lib/zlib1.dll
  out=$root/usr/lib/$triplet/wine/i386-windows/zlib1.dll
  { head -c 64 "$zlib"; printf 'Wine builtin DLL'; head -c 16 /dev/zero; tail -c +97 "$zlib"; } > "$out"
fi
libraries="$root/lib/$triplet:$root/usr/lib/$triplet"

if [ -z "$emulator" ]; then
  cat > "$bin/wine" <<SCRIPT
#!/bin/sh
LD_LIBRARY_PATH=$libraries exec "$root/$loader" "\$@"
SCRIPT
  cat > "$bin/wineserver" <<SCRIPT
#!/bin/sh
LD_LIBRARY_PATH=$libraries exec "$root/$server" "\$@"
SCRIPT
else
  # Wine starts its loader again as <the loader's folder>/<the name it was
  # started by>, for every new Windows process as well: a host script of
  # that name beside the loader brings each of them back through qemu.
  cat > "$root/usr/lib/wine/korvat-wine" <<SCRIPT
#!/bin/sh
exec "$root/$emulator" -E LD_LIBRARY_PATH=$libraries -0 "$root/usr/lib/wine/korvat-wine" "$root/$loader" "\$@"
SCRIPT
  cat > "$bin/wine" <<SCRIPT
#!/bin/sh
exec "$root/usr/lib/wine/korvat-wine" "\$@"
SCRIPT
  cat > "$bin/wineserver" <<SCRIPT
#!/bin/sh
exec "$root/$emulator" -E LD_LIBRARY_PATH=$libraries "$root/$server" "\$@"
SCRIPT
fi
cp "$bin/wine" "$bin/wine-stable"
# Wine starts the server found beside its loader first: Debian's script
# there would start the host's.
cp "$bin/wineserver" "$root/usr/lib/wine/wineserver"
chmod +x "$bin"/* "$root/usr/lib/wine/wineserver"
[ -z "$emulator" ] || chmod +x "$root/usr/lib/wine/korvat-wine"
printf '%s' "$packages" > "$folder/.ready"
