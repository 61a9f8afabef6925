#!/usr/bin/env bash
# Builds a static Qt for Windows (mingw-w64) from Debian's own qt6-base source, once, and
# keeps it outside the clone; prints its install prefix on the last line of stdout:
#   build-qt-mingw.sh [x86_64|i686]
# The prefix is ${XDG_CACHE_HOME:-~/.cache}/zandrell/qt-mingw-<arch>-<version>-<hash>, the
# hash taken over the configure options and the toolchain file, so a change of either makes
# a new build and an unchanged one is reused. The source is the version of the host's Qt
# (whose moc, rcc and uic the build uses), fetched with apt-get from a deb-src twin of the
# machine's apt sources kept in the cache, so the machine's apt set-up is not touched.
# ZANDRELL_JOBS sets the build's parallel jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:-x86_64}
case "$arch" in
    x86_64 | i686) ;;
    *) echo "usage: $0 [x86_64|i686]" >&2; exit 2 ;;
esac
jobs=${ZANDRELL_JOBS:-$(nproc)}
toolchain="$root/cmake/mingw-w64-$arch.cmake"
cache=${XDG_CACHE_HOME:-$HOME/.cache}/zandrell

version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null || true)
if [ -z "$version" ]; then
    echo "build-qt-mingw: qt6-base-dev is not installed (scripts/install-deps.sh windows)" >&2
    exit 1
fi

# Only what the launcher uses: Core, Gui, Widgets, Network (the local socket of the one
# instance) and the windows platform plugin, with the third-party libraries built in so that
# the program is one file. Debian's source has no tablet code. Without direct2d the fonts are
# missing QWindowsDirectWriteFontDatabase.
options=(-static -static-runtime -release -optimize-size -nomake examples -nomake tests
    -no-dbus -no-opengl -no-icu -no-glib -no-libjpeg -no-openssl -no-feature-sql
    -no-feature-testlib -no-feature-printsupport -no-feature-concurrent -no-feature-xml
    -no-feature-tabletevent -no-feature-vulkan
    -qt-zlib -qt-libpng -qt-pcre -qt-harfbuzz -qt-freetype)
options_hash=$( (printf '%s\n' "${options[@]}"; cat "$root/cmake/mingw-w64.cmake" "$toolchain") |
    sha256sum | cut -c1-12)
prefix="$cache/qt-mingw-$arch-${version//[^0-9A-Za-z.]/_}-$options_hash"
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache"
# Two builds at once would share the folders below, each removing them first: the second
# waits here until the first has finished, then takes the Qt it made.
exec 9>"$cache/build-qt-mingw.lock"
if ! flock -n 9; then
    echo "build-qt-mingw: waiting for another build of Qt to finish ($cache/build-qt-mingw.lock)" >&2
    flock 9
fi
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi
source_dir="$cache/source-${version//[^0-9A-Za-z.]/_}"
if [ ! -f "$source_dir/.complete" ]; then
    echo "build-qt-mingw: fetching qt6-base $version source" >&2
    apt_dir="$cache/apt"
    rm -rf "$apt_dir" "$source_dir"
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/archives/partial"
    # The deb-src twin of every enabled source: same addresses, suites and components.
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] && sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
    done
    {
        cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true
    } | sed -n 's/^deb \(.*\)/deb-src \1/p' >"$apt_dir/sources.list"
    apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
        -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d" -o "Dir::State::Lists=$apt_dir/lists"
        -o "Dir::Cache=$apt_dir" -o "Dir::Cache::Archives=$apt_dir/archives"
        -o "APT::Sandbox::User=root")
    apt-get "${apt_options[@]}" update -qq >&2
    mkdir -p "$source_dir.partial"
    (cd "$source_dir.partial" && apt-get "${apt_options[@]}" source -qq "qt6-base=$version" >&2)
    unpacked=$(find "$source_dir.partial" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*')
    mv "$unpacked" "$source_dir"
    rm -rf "$source_dir.partial" "$apt_dir"
    touch "$source_dir/.complete"
fi

echo "build-qt-mingw: building static Qt $version for $arch on $jobs cores into $prefix" >&2
started=$(date +%s)
build_dir="$cache/build-qt-mingw-$arch-$options_hash"
# A build stopped half way leaves no .complete mark: start it again from nothing.
rm -rf "$build_dir" "$prefix"
mkdir -p "$build_dir"
(
    cd "$build_dir"
    "$source_dir/configure" -prefix "$prefix" "${options[@]}" \
        -qt-host-path /usr -- -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    cmake --build . --parallel "$jobs"
    cmake --install .
) >"$cache/build-qt-mingw-$arch.log" 2>&1 || {
    echo "build-qt-mingw: the Qt build failed; the end of $cache/build-qt-mingw-$arch.log:" >&2
    tail -n 40 "$cache/build-qt-mingw-$arch.log" >&2
    exit 1
}
rm -rf "$build_dir"
touch "$prefix/.complete"
echo "build-qt-mingw: done in $(($(date +%s) - started)) s" >&2
echo "$prefix"
