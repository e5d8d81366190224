#!/bin/sh
# consumer_test.sh -- the installed tree as a user meets it: `cmake --install` into a
# temporary prefix, which is then moved (so that nothing may point back to where it was
# installed); the files in their places, the soname and the relative run path; the installed
# rlload on the sample giving what the build's rlload gives; a small C++ program built against
# the tree once with find_package and once with pkg-config, and run on the sample; the C header
# compiled as C. RLLOAD_KEEP_TEMP=1 keeps the temporary folder.
set -eu
if [ "${1-}" = --help ]; then
    echo "Usage: sh consumer_test.sh BUILD SOURCE RLLOAD VERSION MAJOR LIBDIR CC CXX"
    echo "Installs BUILD into a temporary prefix and builds and runs programs against it;"
    echo "RLLOAD is the build's own rlload, which gives the expected outputs."
    exit 0
fi
build=$1 src=$2 driver=$3 version=$4 major=$5 libdir=$6 cc=$7 cxx=$8

tmp=$(mktemp -d "${TMPDIR:-/tmp}/rlload-install.XXXXXX")
[ "${RLLOAD_KEEP_TEMP:-}" = 1 ] && echo "consumer_test: keeping $tmp" || trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "consumer_test: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$tmp/staged" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install failed"; }
mv "$tmp/staged" "$tmp/prefix"
p=$tmp/prefix

for f in bin/rlload include/rlload/rlload.h \
         "$libdir/librlload.so.$version" "$libdir/librlload.so.$major" "$libdir/librlload.so" \
         "$libdir/cmake/rlload/rlload-config.cmake" "$libdir/cmake/rlload/rlload-config-version.cmake" \
         "$libdir/pkgconfig/rlload.pc" share/man/man1/rlload.1 share/man/man5/rlload-commands.5; do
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

# The reference: the build's own rlload on the sample.
mkdir "$tmp/run"
cd "$tmp/run"
cp "$src/demo/sample.rl" sample.rl
args="-sditem 1 -debug 0"
"$driver" sample.rl -textfile ref.txt -headerfile ref-header.txt $args
[ -s ref.txt ] || fail "the build's rlload wrote no text"

# The installed rlload, with no help from the environment in finding its library.
env -u LD_LIBRARY_PATH "$p/bin/rlload" sample.rl -textfile inst.txt -headerfile inst-header.txt $args ||
    fail "the installed rlload failed"
cmp ref.txt inst.txt || fail "the installed rlload's text differs from the build's"
cmp ref-header.txt inst-header.txt || fail "the installed rlload's header file differs from the build's"
ldd "$p/bin/rlload" | grep -q "librlload.so.$major => $p/" || fail "the installed rlload does not load the installed library: $(ldd "$p/bin/rlload" | grep librlload)"
[ "$("$p/bin/rlload" --version)" = "rlload $version" ] || fail "the installed rlload --version is not 'rlload $version'"

# Runs a consumer program: the text it writes is the reference's, and in -origin mode every
# message reaches its host window as a command, the last one the run's end.
run_consumer() {
    prog=$1 how=$2
    "$prog" sample.rl -textfile "$how.txt" $args >"$how.out" || fail "the $how consumer failed"
    cmp ref.txt "$how.txt" || fail "the $how consumer's text differs from rlload's"
    grep -qx "returned 0 after 0 commands, 0 address requests, 0 finished notices" "$how.out" ||
        fail "the $how consumer's run without -origin: $(cat "$how.out")"
    "$prog" sample.rl -origin >"$how-origin.out" || fail "the $how consumer failed with -origin"
    tail -2 "$how-origin.out" | head -1 | grep -qx 'CMD type "KW_DLL: Done! "' ||
        fail "the $how consumer's host window did not receive the run's messages: $(tail -3 "$how-origin.out")"
    grep -q '^returned 0 after [1-9][0-9]* commands' "$how-origin.out" || fail "the $how consumer: $(tail -1 "$how-origin.out")"
}

# find_package(rlload) and rlload::rlload.
cmake -S "$src/tests/install/consumer" -B "$tmp/cmake-consumer" -DCMAKE_CXX_COMPILER="$cxx" \
      -DCMAKE_PREFIX_PATH="$p" -DCMAKE_BUILD_TYPE=Release >"$tmp/cmake-consumer.log" 2>&1 &&
    cmake --build "$tmp/cmake-consumer" >>"$tmp/cmake-consumer.log" 2>&1 ||
    { cat "$tmp/cmake-consumer.log"; fail "the consumer does not build with find_package(rlload)"; }
run_consumer "$tmp/cmake-consumer/consumer" cmake

# pkg-config.
export PKG_CONFIG_PATH="$p/$libdir/pkgconfig"
[ "$(pkg-config --modversion rlload)" = "$version" ] || fail "pkg-config --modversion rlload is not $version"
# shellcheck disable=SC2046
"$cxx" -std=c++17 -Wall -Wextra -Werror "$src/tests/install/consumer/consumer.cc" -o "$tmp/pc-consumer" \
       $(pkg-config --cflags --libs rlload) -Wl,-rpath,"$(pkg-config --variable=libdir rlload)" ||
    fail "the consumer does not build with pkg-config"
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
    return entry == 0 ? 1 : (line[0] == '-' && w.proc == proc ? 0 : 1);
}
END
"$cc" -std=c99 -pedantic -Wall -Wextra -Werror -I"$p/include" -fsyntax-only "$tmp/host.c" ||
    fail "rlload/rlload.h is not C"

echo "consumer_test: the tree installed into a moved prefix is complete and works with find_package and pkg-config"
