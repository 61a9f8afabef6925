#!/usr/bin/env bash
# A Debian 13 (trixie) root for building and testing the launcher on today's desktops (Qt 6.8,
# GCC 14, KWin 6.3, GNOME 48), made once with debootstrap from the machine's own Debian mirror
# and kept outside the clone:
#   trixie-root.sh                 makes the root if needed; prints its folder on the last line
#   trixie-root.sh run CMD ARGS... runs a command inside it, as root, with this clone at the
#                                  same path, in a mount namespace of its own
# The root is ${XDG_CACHE_HOME:-~/.cache}/zandrell/trixie-<hash>, the hash taken over its
# recipe (the packages and make_root below), so a changed recipe makes a new root and an unchanged one is
# reused. Packages come without their recommendations: only what the build and the headless
# desktops need.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/zandrell

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# What builds the launcher and its tests.
build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-wayland libxcb1-dev
    libxcb-keysyms1-dev libwayland-dev plasma-wayland-protocols dbus-daemon dbus-bin)
# Plasma 6.3: KWin and the desktop portal with its KDE backend.
kwin_packages=(kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde fuse3)
# GNOME 48: the shell (mutter inside), its portal backend, and the control center, whose
# provider asks the user before a program gets global shortcuts; a font for its dialog.
gnome_packages=(gnome-shell xdg-desktop-portal-gnome gnome-control-center
    gnome-settings-daemon fonts-cantarell)


# The first Debian mirror of the machine's apt sources.
mirror() {
    local uri
    uri=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/*.sources \
        2>/dev/null | grep -v security | head -n 1 || true)
    [ -n "$uri" ] || uri=$(sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\).*/\2/p' \
        /etc/apt/sources.list 2>/dev/null | grep -v security | head -n 1 || true)
    echo "${uri:-http://deb.debian.org/debian}"
}

# Everything that runs inside: mount and process namespaces of its own, so that whatever
# happens to this script (a test's time running out, a kill), the mounts go with it, and so
# does every process started inside (a bus, a desktop), which the kernel ends with the first;
# the mounts are also taken down on the way out.
inside() { # command args...
    "${as_root[@]}" unshare --mount --pid --fork --kill-child --propagation private -- bash -euo pipefail -c '
        trixie=$1 clone=$2
        shift 2
        mounted=()
        cleanup() {
            for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
                umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
            done
        }
        trap cleanup EXIT
        bind() { # from to
            mkdir -p "$2"
            mount --rbind "$1" "$2"
            mount --make-rslave "$2"
            mounted+=("$2")
        }
        mkdir -p "$trixie/proc"
        mount -t proc proc "$trixie/proc"
        mounted+=("$trixie/proc")
        bind /sys "$trixie/sys"
        bind /dev "$trixie/dev"
        mount -t tmpfs -o mode=1777 tmpfs "$trixie/tmp"
        mounted+=("$trixie/tmp")
        bind "$clone" "$trixie$clone"
        cp /etc/resolv.conf "$trixie/etc/resolv.conf" 2>/dev/null || true
        chroot "$trixie" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
            HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" "$@"
    ' inside "$trixie" "$root" "$@"
}

make_root() {
    if ! command -v debootstrap >/dev/null; then
        echo "trixie-root: debootstrap is missing (scripts/install-deps.sh test)" >&2
        exit 1
    fi
    local started partial
    started=$(date +%s)
    partial="$trixie.partial"
    echo "trixie-root: making a Debian 13 root in $trixie from $(mirror)" >&2
    mkdir -p "$cache"
    # A root left half made has no .complete mark: it is made again from nothing, as are
    # roots of older recipes.
    "${as_root[@]}" rm -rf "$partial"
    for old in "$cache"/trixie-*; do
        [ -d "$old" ] && [ "$old" != "$trixie" ] && "${as_root[@]}" rm -rf "$old"
    done
    "${as_root[@]}" debootstrap --variant=minbase trixie "$partial" "$(mirror)" \
        >"$cache/trixie-debootstrap.log" 2>&1 || {
        echo "trixie-root: debootstrap failed; the end of $cache/trixie-debootstrap.log:" >&2
        tail -n 20 "$cache/trixie-debootstrap.log" >&2
        exit 1
    }
    "${as_root[@]}" mv "$partial" "$trixie"
    inside sh -c 'export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq &&
        apt-get install -y -qq --no-install-recommends "$@" >/dev/null &&
        apt-get clean' packages "${build_packages[@]}" "${kwin_packages[@]}" \
        "${gnome_packages[@]}" || {
        "${as_root[@]}" mv "$trixie" "$partial"
        echo "trixie-root: installing the packages failed" >&2
        exit 1
    }
    "${as_root[@]}" touch "$trixie/.complete"
    echo "trixie-root: done in $(($(date +%s) - started)) s," \
        "$("${as_root[@]}" du -sh "$trixie" | cut -f1)" >&2
}

# The recipe: the packages and the way the root is made.
recipe_hash=$( (printf '%s\n' "${build_packages[@]}" "${kwin_packages[@]}" "${gnome_packages[@]}"
    declare -f make_root) | sha256sum | cut -c1-12)
trixie="$cache/trixie-$recipe_hash"
[ -f "$trixie/.complete" ] || make_root
case "${1:-}" in
    "") echo "$trixie" ;;
    run)
        shift
        inside "$@"
        ;;
    *) echo "usage: $0 [run command args...]" >&2; exit 2 ;;
esac
