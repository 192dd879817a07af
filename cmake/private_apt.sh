#!/bin/sh
# Debian's packages for other architectures (i386, arm64) and Debian's
# source packages, through an apt configuration of the build tree's own:
# its own package lists, cache and (empty) status, so that the host's apt
# lists and dpkg's architectures stay as they are. The host's apt settings
# (apt.conf.d, keyrings) and its Debian sources are taken as they stand.
#   private_apt.sh DIR update                 the lists, once (kept in DIR)
#   private_apt.sh DIR download DEST PKG...   the .debs (PKG:ARCH=VERSION)
#   private_apt.sh DIR source DEST PKG=VER    a source package's files
set -eu
dir=$1
command=$2
shift 2
mkdir -p "$dir/lists/partial" "$dir/archives/partial" "$dir/sources.list.d"
config=$dir/apt.conf
if [ ! -f "$config" ]; then
  # The host's Debian sources, for binary and source packages alike.
  sed 's/^Types:.*/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources \
    > "$dir/sources.list.d/debian.sources"
  : > "$dir/status"
  cat > "$config.new" <<CONF
APT::Architectures { "amd64"; "i386"; "arm64"; };
Dir::Etc::sourcelist "/dev/null";
Dir::Etc::sourceparts "$dir/sources.list.d";
Dir::State "$dir";
Dir::State::lists "$dir/lists";
Dir::State::status "$dir/status";
Dir::Cache "$dir";
Dir::Cache::archives "$dir/archives";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
APT::Sandbox::User "root";
CONF
  mv "$config.new" "$config"
fi
APT_CONFIG=$config
export APT_CONFIG

case $command in
  update)
    [ -f "$dir/lists/.updated" ] && exit 0
    apt-get -q update >/dev/null
    touch "$dir/lists/.updated"
    ;;
  download)
    dest=$1
    shift
    mkdir -p "$dest"
    cd "$dest"
    apt-get -q download "$@" >/dev/null
    ;;
  source)
    dest=$1
    shift
    mkdir -p "$dest"
    cd "$dest"
    apt-get -q source --download-only "$@" >/dev/null
    ;;
  *)
    echo "private_apt.sh: unknown command $command" >&2
    exit 2
    ;;
esac
