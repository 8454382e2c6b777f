#!/bin/sh
# The module exports exactly the VST3 entry points of its platform and, on
# Windows, imports only system DLLs.
set -eu
kind=$1
module=$2

case "$kind" in
linux)
    got=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
    want="GetPluginFactory ModuleEntry ModuleExit "
    ;;
windows)
    objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
    # The export name table: "[   0] Name" lines up to the first other line.
    # (POSIX classes, not \s: Debian's default awk is mawk.)
    got=$($objdump -p "$module" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[[:space:]]*\[/{print $NF;next} t{t=0}' | sort | tr '\n' ' ')
    want="ExitDll GetPluginFactory InitDll "
    imports=$($objdump -p "$module" | awk '/DLL Name:/{print tolower($3)}' | sort -u)
    for dll in $imports; do
        case "$dll" in
        kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|shell32.dll|ole32.dll|oleaut32.dll|comdlg32.dll|\
        winmm.dll|wininet.dll|ws2_32.dll|version.dll|imm32.dll|shlwapi.dll|rpcrt4.dll|msvcrt.dll|\
        comctl32.dll|dwmapi.dll|setupapi.dll|uuid.dll|crypt32.dll|iphlpapi.dll|netapi32.dll|dxgi.dll|\
        d2d1.dll|dwrite.dll|opengl32.dll|uxtheme.dll|winspool.drv|wsock32.dll|api-ms-win-*.dll|bcrypt.dll|\
        ntdll.dll|mpr.dll|userenv.dll|secur32.dll|dbghelp.dll|psapi.dll|powrprof.dll|hid.dll) ;;
        *) echo "non-system import: $dll"; exit 1 ;;
        esac
    done
    ;;
*) echo "unknown kind $kind"; exit 2 ;;
esac

if [ "$got" != "$want" ]; then
    echo "exports: got [$got] want [$want]"
    exit 1
fi
echo "exports: $got"
