#!/bin/sh
# consumer_test.sh -- the installed tree as a user meets it: `cmake --install` into a
# temporary prefix, which is then moved (so that nothing may point back to where it was
# installed); the files in their places, the soname and the relative run path; the installed
# rlload and rlload-gen giving what the build's give; a small C++ program built against the
# tree once with find_package and once with pkg-config, and run on the sample; the C header
# compiled as C; the Python module, when the build made it; the manual pages.
# RLLOAD_KEEP_TEMP=1 keeps the temporary folder.
set -eu
if [ "${1-}" = --help ]; then
    echo "Usage: sh consumer_test.sh BUILD SOURCE RLLOAD RLLOAD_GEN VERSION MAJOR LIBDIR CC CXX [PYTHONDIR]"
    echo "Installs BUILD into a temporary prefix and builds and runs programs against it;"
    echo "RLLOAD and RLLOAD_GEN are the build's own, which give the expected outputs;"
    echo "PYTHONDIR, when the build made the module, is its folder under the prefix."
    exit 0
fi
build=$1 src=$2 driver=$3 gen=$4 version=$5 major=$6 libdir=$7 cc=$8 cxx=$9 pydir=${10-}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/rlload-install.XXXXXX")
[ "${RLLOAD_KEEP_TEMP:-}" = 1 ] && echo "consumer_test: keeping $tmp" || trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "consumer_test: $*" >&2
    exit 1
}
. "$src/tests/install/consumers.sh"

cmake --install "$build" --prefix "$tmp/staged" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install failed"; }
mv "$tmp/staged" "$tmp/prefix"
p=$tmp/prefix

for f in bin/rlload bin/rlload-gen include/rlload/rlload.h include/rlload/rlload.hpp include/rlload/version.h \
         "$libdir/librlload.so.$version" "$libdir/librlload.so.$major" "$libdir/librlload.so" \
         "$libdir/cmake/rlload/rlload-config.cmake" "$libdir/cmake/rlload/rlload-config-version.cmake" \
         "$libdir/pkgconfig/rlload.pc"; do
    [ -e "$p/$f" ] || fail "not installed: $f"
done
[ "$(readlink "$p/$libdir/librlload.so.$major")" = "librlload.so.$version" ] || fail "librlload.so.$major does not link to librlload.so.$version"
[ "$(readlink "$p/$libdir/librlload.so")" = "librlload.so.$major" ] || fail "librlload.so does not link to librlload.so.$major"
soname=$(readelf -d "$p/$libdir/librlload.so.$version" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = "librlload.so.$major" ] || fail "soname is '$soname', not librlload.so.$major"
runpath=$(readelf -d "$p/bin/rlload" | sed -n 's/.*Library \(runpath\|rpath\): \[\(.*\)\]/\2/p')
case $runpath in
    '$ORIGIN/'*) ;;
    *) fail "bin/rlload finds its library through '$runpath', not a path relative to \$ORIGIN" ;;
esac
if grep -rl "$tmp/staged" "$p" >"$tmp/stale" 2>/dev/null; then
    fail "files naming the place the tree was installed to: $(cat "$tmp/stale")"
fi

setup_run
# The installed rlload, with no help from the environment in finding its library.
check_programs "$p/bin" -u LD_LIBRARY_PATH
ldd "$p/bin/rlload" | grep -q "librlload.so.$major => $p/" || fail "the installed rlload does not load the installed library: $(ldd "$p/bin/rlload" | grep librlload)"

# find_package(rlload) and rlload::rlload.
build_cmake_consumer "$p" "$cxx"
run_consumer "$tmp/cmake-consumer/consumer" cmake

# pkg-config, its paths relative to its own folder.
export PKG_CONFIG_PATH="$p/$libdir/pkgconfig"
[ "$(pkg-config --modversion rlload)" = "$version" ] || fail "pkg-config --modversion rlload is not $version"
# shellcheck disable=SC2046
build_pc_consumer "$cxx" $(pkg-config --cflags --libs rlload) -Wl,-rpath,"$(pkg-config --variable=libdir rlload)"
run_consumer "$tmp/pc-consumer" pkg-config

# The C declaration is C: a host written in C includes the same header.
cat >"$tmp/host.c" <<'END'
#include <rlload/rlload.h>

static intptr_t proc(host_window *w, unsigned msg, uintptr_t wparam, intptr_t lparam)
{
    (void)w; (void)wparam; (void)lparam;
    return msg == RLLOAD_MSG_ADDRESS ? 0 : 1;
}

int main(void)
{
    char line[] = "-debug 0";
    host_window w = {proc, 0};
    rlload_entry entry = LOADRLFILE;
    return entry == 0 || RLLOAD_VERSION_MAJOR < 0 ? 1 : (line[0] == '-' && w.proc == proc ? 0 : 1);
}
END
"$cc" -std=c99 -pedantic -Wall -Wextra -Werror -I"$p/include" -fsyntax-only "$tmp/host.c" ||
    fail "rlload/rlload.h is not C"

[ -z "$pydir" ] || check_python "$p/$pydir"
check_man "$p/share/man" $man_pages

echo "consumer_test: the tree installed into a moved prefix is complete and works with find_package and pkg-config"
