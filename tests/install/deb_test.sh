#!/bin/sh
# deb_test.sh -- the Debian package as dpkg would install it: `cpack -G DEB` of the build, its
# control fields (name, version, architecture, the dependencies dpkg-shlibdeps found), the
# shlibs entry and the ldconfig run that register the library, its files under /usr, and the
# rlload it holds, unpacked with dpkg-deb into a temporary folder, run on the sample.
# RLLOAD_KEEP_TEMP=1 keeps the temporary folder.
set -eu
if [ "${1-}" = --help ]; then
    echo "Usage: sh deb_test.sh CPACK BUILD SOURCE RLLOAD VERSION MAJOR LIBDIR"
    echo "Makes the Debian package of BUILD with CPACK and checks it, unpacked into a"
    echo "temporary folder; RLLOAD is the build's own rlload, which gives the expected outputs."
    exit 0
fi
cpack=$1 build=$2 src=$3 driver=$4 version=$5 major=$6 libdir=$7

tmp=$(mktemp -d "${TMPDIR:-/tmp}/rlload-deb.XXXXXX")
[ "${RLLOAD_KEEP_TEMP:-}" = 1 ] && echo "deb_test: keeping $tmp" || trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "deb_test: $*" >&2
    exit 1
}

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; fail "cpack -G DEB failed"; }
set -- "$tmp"/pkg/*.deb
[ $# = 1 ] && [ -f "$1" ] || fail "cpack made no single .deb: $*"
deb=$1

field() {
    dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = rlload ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
for d in libc6 libstdc++6; do
    field Depends | grep -q "$d" || fail "Depends lacks $d: $(field Depends)"
done

dpkg-deb -e "$deb" "$tmp/control"
grep -qx "librlload $major rlload (>= $version)" "$tmp/control/shlibs" || fail "shlibs: $(cat "$tmp/control/shlibs" 2>/dev/null)"
# A trigger, or (CPack before 3.27) maintainer scripts that run ldconfig.
cat "$tmp/control/triggers" "$tmp/control/postinst" 2>/dev/null | grep -q ldconfig || fail "ldconfig is not run on installation"

dpkg-deb -x "$deb" "$tmp/root"
u=$tmp/root/usr
for f in bin/rlload "$libdir/librlload.so.$version" "$libdir/librlload.so.$major" "$libdir/librlload.so" \
         include/rlload/rlload.h "$libdir/cmake/rlload/rlload-config.cmake" "$libdir/pkgconfig/rlload.pc" \
         share/man/man1/rlload.1 share/man/man5/rlload-commands.5; do
    [ -e "$u/$f" ] || fail "not in the package: /usr/$f"
done

mkdir "$tmp/run"
cd "$tmp/run"
cp "$src/demo/sample.rl" sample.rl
"$driver" sample.rl -textfile ref.txt -sditem 1 -debug 0
env -u LD_LIBRARY_PATH "$u/bin/rlload" sample.rl -textfile deb.txt -sditem 1 -debug 0 ||
    fail "the packaged rlload failed"
cmp ref.txt deb.txt || fail "the packaged rlload's text differs from the build's"

echo "deb_test: $(basename "$deb") holds the program, the library with its soname, headers, CMake and pkg-config files and manual pages, and runs"
