#!/usr/bin/env bash
# Installs a vantor3d .deb into a fresh minimal Debian 12 root (debootstrap) and runs it there:
# --version, a headless frame, then removal. Proves the package's Depends are complete.
#   tools/setup/check-package.sh build/package/vantor3d_*.deb
# Needs root (debootstrap, chroot) and Debian's package mirror; takes a few minutes.
set -euo pipefail
deb=$(realpath "$1")
root=${VANTOR_PACKAGE_ROOT:-$(pwd)/build/package-root}
command -v debootstrap >/dev/null || apt-get install -y -qq --no-install-recommends debootstrap
mirror=$(sed -n 's/^deb \[[^]]*\] \([^ ]*\) bookworm main.*/\1/p;s/^deb \([^ []*\) bookworm main.*/\1/p' \
  /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | head -1 || true)
if [[ -z "$mirror" ]]; then
  mirror=$(sed -n 's/^URIs: //p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1 || true)
fi
cleanup() {
  for m in proc sys dev; do umount -l "$root/$m" 2>/dev/null || true; done
}
trap cleanup EXIT
if [[ ! -x "$root/usr/bin/apt-get" ]]; then
  rm -rf "$root"
  echo "debootstrap bookworm into $root"
  debootstrap --variant=minbase bookworm "$root" ${mirror:+"$mirror"} >/dev/null
fi
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
cp "$deb" "$root/tmp/"
name=$(basename "$deb")
chroot "$root" /bin/sh -ec "
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends ./tmp/$name >/dev/null
  vantor3d --version
  cd /tmp && vantor3d --headless --frames 5 --screenshot /tmp/frame.png
  test -s /tmp/frame.png
  apt-get remove -y -qq vantor3d >/dev/null
  ! test -e /usr/bin/vantor3d
  ! test -e /usr/share/vantor3d
"
echo "package check passed: $name"
