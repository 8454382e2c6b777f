#!/bin/sh
# Shows that check-exports.sh rejects a Windows module with a wrong export or a
# non-system import and accepts a correct one, with three tiny mingw DLLs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cc=${MINGW_CC:-x86_64-w64-mingw32-gcc-posix}
work=$1
mkdir -p "$work"

entry='__declspec(dllexport) void* GetPluginFactory (void) { return 0; }
__declspec(dllexport) int InitDll (void) { return 1; }
__declspec(dllexport) int ExitDll (void) { return 1; }'

printf '%s\n' "$entry" >"$work/good.c"
printf '%s\n%s\n' "$entry" '__declspec(dllexport) int Extra (void) { return 0; }' >"$work/extra.c"
# Only the entry points exported, but zlib comes from its DLL.
printf '%s\n%s\n' "$entry" '#include <zlib.h>
const char* version (void) { return zlibVersion(); }' >"$work/dllimport.c"

"$cc" -shared -o "$work/good.dll" "$work/good.c"
"$cc" -shared -o "$work/extra.dll" "$work/extra.c"
"$cc" -shared -o "$work/dllimport.dll" "$work/dllimport.c" -lz   # picks libz.dll.a: imports zlib1.dll

"$here/check-exports.sh" windows "$work/good.dll" >/dev/null || { echo "selftest: a correct DLL was rejected"; exit 1; }
for bad in extra dllimport; do
    if "$here/check-exports.sh" windows "$work/$bad.dll" >/dev/null; then
        echo "selftest: $bad.dll was accepted"
        exit 1
    fi
done
echo "check-exports self-test: rejects a wrong export and a non-system import"
