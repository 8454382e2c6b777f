#!/bin/bash
# The build tree's copy of the framework's plug-in client module (made by
# cmake/JucePatches.cmake) must follow the installed framework. A scratch build
# tree is configured (no compile); a changed framework is shown to it by
# mounting a modified copy of the module over the installed one in a private
# mount namespace (root, as in CI), so the installed framework is never changed.
#
# usage: check-juce-mirror.sh <project source dir> <framework modules dir>
set -euo pipefail

if [ "$(id -u)" != "0" ]; then
    echo "needs root for a private mount namespace: skipped"
    exit 77
fi

source_dir=$1
client=$2/juce_audio_plugin_client
[ -d "$client" ] || { echo "no $client" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build
mirror=$build/juce-patches/modules/juce_audio_plugin_client
stamp=$build/juce-patches/mirror-stamp
marker="// vorlane mirror test $$"
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

configure() {
    cmake -S "$source_dir" -B "$build" -G Ninja -DVORLANE_BUILD_TESTS=OFF -DVORLANE_BUILD_BENCHMARKS=OFF \
        >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; return 1; }
}

# Every file of the mirror with its modification time.
mirror_times() {
    find "$build/juce-patches/modules" -type f -printf '%P %T@\n' | sort
}

# Runs "ninja build.ninja" (which configures again only when a configure
# dependency changed) while a copy of the module, changed by the shell
# commands in $1, stands in for the installed one.
with_changed_framework() {
    rm -rf "$work/client"
    cp -a "$client" "$work/client"
    (cd "$work/client" && eval "$1")
    unshare -m --propagation private bash -c 'mount --bind "$1" "$2" && exec ninja -C "$3" build.ninja' \
        bash "$work/client" "$client" "$build" >"$work/ninja.log" 2>&1
}

configure
cp "$stamp" "$work/stamp" || fail "no stamp in the build tree"

# An unchanged configure writes none of the mirror's files again.
before=$(mirror_times)
configure
[ "$before" = "$(mirror_times)" ] || fail "an unchanged configure rewrote files of the mirror"

# Changes to the module, each with the check that the mirror has it. The
# replaced file keeps its old time and is renamed into place, as a package
# upgrade does.
cases=(
    "edited|echo '$marker' >>juce_audio_plugin_client_VST3.cpp|grep -qF '$marker' '$mirror/juce_audio_plugin_client_VST3.cpp'"
    "replaced|{ cat utility/juce_IncludeModuleHeaders.h; echo '$marker'; } >new && touch -r utility/juce_IncludeModuleHeaders.h new && mv new utility/juce_IncludeModuleHeaders.h|grep -qF '$marker' '$mirror/utility/juce_IncludeModuleHeaders.h'"
    "added|echo '$marker' >VST3/juce_VorlaneTestAdded.h|[ -f '$mirror/VST3/juce_VorlaneTestAdded.h' ]"
    "removed|rm ARA/juce_ARA_Wrapper.cpp|[ ! -e '$mirror/ARA/juce_ARA_Wrapper.cpp' ]"
)

for entry in "${cases[@]}"; do
    IFS='|' read -r name change check <<<"$entry"

    if ! with_changed_framework "$change"; then
        cat "$work/ninja.log"
        fail "$name: the build files were not regenerated"
    elif ! eval "$check"; then
        fail "$name: the mirror does not follow the framework ($(tail -n 1 "$work/ninja.log"))"
    fi
done

# A mirror made from another framework is made anew: no stray file is kept, and
# files are copied again even where their contents are the same.
configure
printf 'JUCE_VERSION=0.0.1\nmodules=/elsewhere\n' >"$stamp"
echo stray >"$mirror/VST3/juce_VorlaneStray.h"
touch -d '2001-01-01' "$mirror/juce_audio_plugin_client.h"
configure

[ ! -e "$mirror/VST3/juce_VorlaneStray.h" ] || fail "another framework: a stray file stayed in the mirror"
[ "$(stat -c %Y "$mirror/juce_audio_plugin_client.h")" != "$(date -d '2001-01-01' +%s)" ] \
    || fail "another framework: the mirror was not copied anew"
cmp -s "$stamp" "$work/stamp" || fail "another framework: the stamp was not renewed"

# A patch that no longer applies still stops the configure.
if with_changed_framework "sed -i 's/privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);/privateDataSize = 0;/' VST3/juce_VST3_Wrapper.cpp"; then
    fail "a patch that does not apply did not stop the configure"
elif ! tr -s " \n" " " <"$work/ninja.log" | grep -q "does not apply"; then # CMake wraps its messages
    cat "$work/ninja.log"
    fail "the configure failed for another reason than the patch"
fi

[ "$failures" -eq 0 ] || exit 1
echo "the mirror follows the framework"
