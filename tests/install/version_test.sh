#!/bin/sh
# version_test.sh -- the project's one version, project(rlload VERSION ...) in CMakeLists.txt,
# is what every piece of a build says: the library's file name and soname, the macros of
# rlload/version.h and rlload::version() (in a program built against the build's library),
# rlload --version, rlload-gen --version, the pkg-config file, the CMake package's version
# file, the Python module's __version__ and the version setup.py gives pip; and the Python
# files carry no copy of their own. (The Debian packages' version is deb_test.sh's.)
set -eu
if [ "${1-}" = --help ]; then
    echo "Usage: sh version_test.sh SOURCE BUILD LIBRARY CXX [PYTHONDIR]"
    echo "Checks that every version BUILD shows (LIBRARY is its librlload.so.X.Y.Z, CXX builds a"
    echo "probe against it, PYTHONDIR holds its Python module) is the one of SOURCE/CMakeLists.txt."
    exit 0
fi
src=$1 build=$2 library=$3 cxx=$4 pydir=${5-}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/rlload-version.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail=0
differs() {
    echo "version_test: $1 says '$2', not $v"
    fail=1
}

v=$(sed -n 's/^project(rlload VERSION \([0-9][0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$v" ] || { echo "version_test: no project(rlload VERSION ...) in $src/CMakeLists.txt"; exit 1; }
major=${v%%.*}

[ "$(basename "$library")" = "librlload.so.$v" ] || differs "the library's file name" "$(basename "$library")"
soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = "librlload.so.$major" ] || differs "the library's soname" "$soname"

cat >"$tmp/probe.cc" <<'END'
#include <rlload/rlload.hpp>

#include <cstdio>

int main()
{
    std::printf("%d.%d.%d\n%s\n%s\n", RLLOAD_VERSION_MAJOR, RLLOAD_VERSION_MINOR, RLLOAD_VERSION_PATCH,
                RLLOAD_VERSION_STRING, rlload::version());
}
END
"$cxx" -std=c++17 -I"$src/include" -I"$build/include" "$tmp/probe.cc" "$library" -Wl,-rpath,"$(dirname "$library")" \
       -o "$tmp/probe" || { echo "version_test: the probe does not build"; exit 1; }
"$tmp/probe" >"$tmp/probe.out"
for what in "RLLOAD_VERSION_MAJOR.MINOR.PATCH" RLLOAD_VERSION_STRING "rlload::version()"; do
    n=$((${n:-0} + 1))
    got=$(sed -n "${n}p" "$tmp/probe.out")
    [ "$got" = "$v" ] || differs "$what" "$got"
done

got=$("$build/rlload" --version)
[ "$got" = "rlload $v" ] || differs "rlload --version" "$got"
got=$("$build/rlload-gen" --version)
[ "$got" = "rlload-gen $v" ] || differs "rlload-gen --version" "$got"
got=$(sed -n 's/^Version: //p' "$build/rlload.pc")
[ "$got" = "$v" ] || differs "rlload.pc" "$got"
got=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/rlload-config-version.cmake")
[ "$got" = "$v" ] || differs "rlload-config-version.cmake" "$got"

if [ -n "$pydir" ]; then
    got=$(PYTHONPATH="$pydir" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c 'import rlload; print(rlload.__version__)')
    [ "$got" = "$v" ] || differs "rlload.__version__" "$got"
fi
# What pip installs the module as: setup.py's version, in a copy of the files it reads.
cp "$src/setup.py" "$src/pyproject.toml" "$src/README.md" "$src/CMakeLists.txt" "$tmp/"
got=$(cd "$tmp" && /usr/bin/python3 setup.py --version 2>/dev/null | tail -1)
[ "$got" = "$v" ] || differs "setup.py --version" "$got"
if grep -n '^ *version *=' "$src/pyproject.toml"; then
    echo "version_test: pyproject.toml names a version of its own; setup.py gives the project's"
    fail=1
fi
if grep -n '__version__ *[:=].*"[0-9]' "$src"/python/rlload/*.py; then
    echo "version_test: the Python package names a version of its own; the module's engine gives it"
    fail=1
fi

[ $fail = 0 ] && echo "version_test: the library, its headers and rlload::version(), both programs, the pkg-config and CMake files and the Python module are all $v"
exit $fail
