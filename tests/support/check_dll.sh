#!/bin/sh
# check_dll.sh DLL [IMPLIB INCLUDE...] -- what a host needs of rlload.dll, read from the file
# itself: the one export LOADRLFILE under its undecorated name, imports of system DLLs only
# (the C++ runtime linked in), and LOADRLFILE removing its two arguments from the stack as
# __stdcall does. With the import library and the header folder: a C host that declares
# LOADRLFILE by rlload/rlload.h links with the import library and imports LOADRLFILE by that
# name from rlload.dll. (The header folders: the tree's include/ and the build's, which holds
# the version header made from the project's version.)
set -eu
if [ "${1-}" = --help ]; then
    echo "Usage: sh tests/support/check_dll.sh DLL [IMPLIB INCLUDE...]"
    echo "Checks that DLL exports LOADRLFILE alone, __stdcall, and imports system DLLs only;"
    echo "with IMPLIB and INCLUDE folders, that a C host using rlload/rlload.h links with IMPLIB."
    exit 0
fi
dll=$1
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
fail=0

info=$("$objdump" -p "$dll")
echo "$info" | grep -q 'file format pei-i386' || { echo "check_dll: $dll is not a 32-bit x86 DLL"; fail=1; }

exports=$(echo "$info" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
if [ "$exports" != "LOADRLFILE" ]; then
    echo "check_dll: $dll must export LOADRLFILE and nothing else; it exports:"
    echo "$exports" | sed 's/^/    /'
    fail=1
fi

imports=$(echo "$info" | sed -n 's/^[[:space:]]*DLL Name: //p')
for d in $imports; do
    case $(echo "$d" | tr 'A-Z' 'a-z') in
        kernel32.dll | user32.dll | msvcrt.dll | advapi32.dll | ntdll.dll) ;;
        *) echo "check_dll: $dll imports $d, which is no system DLL"; fail=1 ;;
    esac
done

# With its symbols (not a stripped build) the entry point can be read: __stdcall with two
# 4-byte arguments returns with "ret $0x8".
if "$objdump" -t "$dll" | grep -q '_LOADRLFILE@8$'; then
    if ! "$objdump" -d --disassemble='_LOADRLFILE@8' "$dll" | grep -q 'ret[[:space:]]*\$0x8'; then
        echo "check_dll: LOADRLFILE does not remove its arguments (not __stdcall with two arguments)"
        fail=1
    fi
else
    echo "check_dll: no symbols in $dll, calling convention not checked"
fi

if [ $# -ge 3 ]; then
    implib=$2
    shift 2
    incs=
    for d in "$@"; do
        incs="$incs -I$d"
    done
    cc=${MINGW_CC:-i686-w64-mingw32-gcc}
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/check_dll.XXXXXX")
    printf '%s\n' '#include <rlload/rlload.h>' \
        'int main(int argc, char **argv) { return argc > 9 ? LOADRLFILE((HWND)0, argv[0]) : 0; }' >"$tmp/host.c"
    # shellcheck disable=SC2086
    if ! "$cc" -std=c99 -Wall -Werror $incs "$tmp/host.c" "$implib" -o "$tmp/host.exe"; then
        echo "check_dll: a host declaring LOADRLFILE by rlload/rlload.h does not link with $implib"
        fail=1
    elif ! "$objdump" -p "$tmp/host.exe" | sed -n '/DLL Name: rlload.dll/,/^$/p' | grep -q '[[:space:]]LOADRLFILE$'; then
        echo "check_dll: a host linked with $implib does not import LOADRLFILE from rlload.dll"
        fail=1
    fi
    rm -rf "$tmp"
fi

[ $fail = 0 ] && echo "check_dll: $dll exports LOADRLFILE only and imports:" $imports
exit $fail
