#!/usr/bin/env bash
# Installs the Debian packages (12 or 13) that a purpose needs, only those missing:
#   install-deps.sh run     build and start the launcher
#   install-deps.sh package build the Debian package
#   install-deps.sh test    build and run every test
#   install-deps.sh bench   run the benchmarks
#   install-deps.sh windows-x86_64|windows-i686
#                           build the Windows program (scripts/build-windows.sh)
set -euo pipefail

# Names that differ between releases, from /etc/os-release.
release=$( (. /etc/os-release && echo "${VERSION_CODENAME:-}") 2>/dev/null || true)
case "$release" in
    bookworm) clang_runtime=libclang-rt-14-dev ;;
    *) clang_runtime=libclang-rt-19-dev ;; # trixie
esac

# qt6-wayland: the launcher runs as a native Wayland client where it can.
run_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libxcb1-dev libxcb-keysyms1-dev
    fonts-liberation2 xvfb xauth qt6-wayland)
# help2man makes the manual page from --help.
package_packages=("${run_packages[@]}" dpkg-dev help2man)
# Qt for mingw is built from Debian's source with the host's Qt tools and the posix-thread
# mingw g++ (the win32-thread one has no std::mutex); nsis makes the installer.
windows_common=(cmake ninja-build qt6-base-dev dpkg-dev xz-utils nsis)
windows_x86_64_packages=("${windows_common[@]}" g++-mingw-w64-x86-64-posix
    gcc-mingw-w64-x86-64-posix)
windows_i686_packages=("${windows_common[@]}" g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix)
# xclip reads what the Windows program's message boxes copy (the wine tests).
test_packages=("${run_packages[@]}" "${windows_x86_64_packages[@]}" xclip xdotool x11-utils
    x11-xserver-utils x11-xkb-utils wmctrl trayer openbox imagemagick clang
    "$clang_runtime" g++-mingw-w64-x86-64-win32 gcc-mingw-w64-x86-64-win32
    g++-mingw-w64-i686-win32 wine wine64 wine32:i386 desktop-file-utils libglib2.0-bin lintian
    dpkg-dev help2man acl
    # The locales that the wine tests make for Windows programs with file names outside ASCII.
    locales
    # A headless Wayland session with the desktop portal (the KDE backend needs Qt 5's
    # Wayland plugin), and what builds a key injector for it.
    kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 dbus-daemon fuse3
    libwayland-dev plasma-wayland-protocols
    # sway, which gives no keys, with its bindings typed by wtype and its tree read by jq.
    sway wtype jq
    # The Debian 13 root in which KWin 6.3 and GNOME 48 are tested (scripts/trixie-root.sh).
    debootstrap
    # The editors whose error lists read the build command's output.
    vim-nox emacs-nox
    # The editors and desktop tools that read the files telling them what a Blitz source is:
    # Neovim, Kate's highlighter, Geany, and xdg-mime with each desktop's MIME lookup.
    neovim libkf5syntaxhighlighting-tools geany xdg-utils shared-mime-info libglib2.0-bin
    kde-cli-tools libfile-mimeinfo-perl
    # The language server's clients: Neovim's own and Emacs's eglot.
    elpa-eglot)
bench_packages=("${test_packages[@]}" sxhkd xbindkeys libxcb-xtest0-dev)

case "${1:-run}" in
    run) wanted=("${run_packages[@]}") ;;
    package) wanted=("${package_packages[@]}") ;;
    test) wanted=("${test_packages[@]}") ;;
    bench) wanted=("${bench_packages[@]}") ;;
    windows-x86_64) wanted=("${windows_x86_64_packages[@]}") ;;
    windows-i686) wanted=("${windows_i686_packages[@]}") ;;
    *) echo "usage: $0 run|package|test|bench|windows-x86_64|windows-i686" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
# The Blitz compilers are 32-bit Windows programs: wine runs them with its i386 half.
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
fi
# Wait for another install that holds the package database instead of failing at once.
lock_wait=(-o DPkg::Lock::Timeout=900)
"${as_root[@]}" apt-get "${lock_wait[@]}" update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get "${lock_wait[@]}" install -y -qq \
    "${missing[@]}" >/dev/null
