# Shared settings for the build scripts.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

# ccache: one cache for every build tree and every clone of the project.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros,include_file_mtime,include_file_ctime}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

configure_native() { # build-dir build-type [extra cmake args...]
    local dir=$1 type=$2
    shift 2
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "$@" >/dev/null
}

# The Windows x86-64 build: mingw-w64 cross-compile. Debian's JUCE config is
# under the build machine's multiarch directory, which the toolchain's find
# root hides, so it is named directly.
configure_windows() { # build-dir build-type [extra cmake args...]
    local dir=$1 type=$2
    shift 2
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 "$@" >/dev/null
}

# Every editor a test opens starts an update check; a private network with only
# loopback keeps those requests on this machine (root only; otherwise as is).
offline() {
    if [ "$(id -u)" = "0" ] && unshare -n true 2>/dev/null; then
        unshare -n -- bash -c 'ip link set lo up && exec "$@"' bash "$@"
    else
        "$@"
    fi
}
