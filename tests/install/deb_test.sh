#!/bin/sh
# deb_test.sh -- the Debian packages of `make deb` as a Debian system meets them: the four
# packages of the version, their control fields and exact dependencies on one another, the
# ldconfig trigger and shlibs file of the library and no maintainer script, every installed
# file in exactly one package, lintian without an error or a warning; then the packages
# installed with dpkg into a throw-away root (as root; dpkg-deb -x otherwise), never into the
# system, where the programs, a C++ consumer built through pkg-config and through CMake, the
# Python module under Debian's python3 and the manual pages are tried, and (with dpkg) the
# packages removed again. RLLOAD_KEEP_TEMP=1 keeps the temporary folder.
set -eu
if [ "${1-}" = --help ]; then
    echo "Usage: sh deb_test.sh DEB_BUILD RLLOAD RLLOAD_GEN"
    echo "Checks the .deb files that make deb left in DEB_BUILD, then installs them into a"
    echo "temporary root and tries them; RLLOAD and RLLOAD_GEN are a build's own programs,"
    echo "which give the expected outputs."
    exit 0
fi
abspath() {
    echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
}
debbuild=$(cd "$1" && pwd) driver=$(abspath "$2") gen=$(abspath "$3")
src=$(cd "$(dirname "$0")/../.." && pwd)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/rlload-deb.XXXXXX")
[ "${RLLOAD_KEEP_TEMP:-}" = 1 ] && echo "deb_test: keeping $tmp" || trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "deb_test: $*" >&2
    exit 1
}
. "$src/tests/install/consumers.sh"
cxx=${CXX:-c++}

# What the package build was made with.
cache() {
    sed -n "s/^$1:[A-Z]*=//p" "$debbuild/CMakeCache.txt"
}
version=$(cache CMAKE_PROJECT_VERSION)
revision=$(cache RLLOAD_DEB_REVISION)
libdir=$(cache CMAKE_INSTALL_LIBDIR)
[ -n "$version" ] && [ -n "$revision" ] || fail "$debbuild is no package build (make deb)"
major=${version%%.*}
debver=$version-$revision
arch=$(dpkg --print-architecture)
lib=librlload$major
packages="$lib librlload-dev python3-rlload rlload"

debs=
for p in $packages; do
    f=$debbuild/${p}_${debver}_$arch.deb
    [ -f "$f" ] || fail "no package $(basename "$f") in $debbuild"
    debs="$debs $f"
done
set -- "$debbuild"/*.deb
[ $# = 4 ] || fail "$debbuild holds other packages than $packages: $*"

field() {
    dpkg-deb -f "$debbuild/${1}_${debver}_$arch.deb" "$2"
}
for p in $packages; do
    [ "$(field "$p" Package)" = "$p" ] || fail "$p: Package is '$(field "$p" Package)'"
    [ "$(field "$p" Version)" = "$debver" ] || fail "$p: Version is '$(field "$p" Version)', not $debver"
    [ "$(field "$p" Architecture)" = "$arch" ] || fail "$p: Architecture is '$(field "$p" Architecture)'"
    dpkg-deb -e "$debbuild/${p}_${debver}_$arch.deb" "$tmp/control-$p"
    for s in preinst postinst prerm postrm; do
        [ -e "$tmp/control-$p/$s" ] && fail "$p has a $s script"
    done
    [ -f "$tmp/control-$p/md5sums" ] || fail "$p has no md5sums"
done
# Depends: the exact version of the library where the library is used, what dpkg-shlibdeps
# read from the binaries, and the Python the module was built for.
depends() {
    field "$1" Depends | tr ',' '\n' | sed 's/^ *//'
}
for p in librlload-dev rlload; do
    depends "$p" | grep -qx "$lib (= $debver)" || fail "$p does not depend on $lib (= $debver): $(field "$p" Depends)"
done
for p in $lib rlload python3-rlload; do
    depends "$p" | grep -q '^libc6 (>= ' || fail "$p: no versioned dependency on libc6: $(field "$p" Depends)"
    depends "$p" | grep -q '^libstdc++6 (>= ' || fail "$p: no versioned dependency on libstdc++6: $(field "$p" Depends)"
done
depends python3-rlload | grep -qx python3-numpy || fail "python3-rlload does not depend on python3-numpy"
pyver=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
depends python3-rlload | grep -qx "python3 (>= $pyver~)" || fail "python3-rlload: no python3 (>= $pyver~): $(field python3-rlload Depends)"
depends python3-rlload | grep -q "^python3 (<< " || fail "python3-rlload: no upper bound on python3: $(field python3-rlload Depends)"
grep -qx "activate-noawait ldconfig" "$tmp/control-$lib/triggers" 2>/dev/null || fail "$lib does not activate the ldconfig trigger"
grep -qx "librlload $major $lib (>= $debver)" "$tmp/control-$lib/shlibs" 2>/dev/null ||
    fail "$lib's shlibs: $(cat "$tmp/control-$lib/shlibs" 2>/dev/null)"

# Every file of the install in exactly one package; the packages add only their documents.
DESTDIR=$tmp/staged cmake --install "$debbuild" --prefix /usr >/dev/null
(cd "$tmp/staged" && find . ! -type d | sed 's|^\.||' | sort) >"$tmp/installed"
: >"$tmp/packaged"
for p in $packages; do
    dpkg-deb -c "$debbuild/${p}_${debver}_$arch.deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\.||' >>"$tmp/packaged"
    for d in "/usr/share/doc/$p/copyright" "/usr/share/doc/$p/changelog.Debian.gz"; do
        grep -qx "$d" "$tmp/packaged" || fail "$p lacks $d"
    done
done
twice=$(sort "$tmp/packaged" | uniq -d)
[ -z "$twice" ] && [ "$(sort -u "$tmp/packaged")" = "$(sort "$tmp/installed")" ] ||
    fail "the packages do not hold the install once each: $(sort "$tmp/packaged" | diff "$tmp/installed" - | grep '^[<>]' | head)"
zcat "$tmp/staged/usr/share/doc/rlload/changelog.Debian.gz" | head -1 | grep -q "^rlload ($debver) " ||
    fail "the changelog's entry is not $debver"

# lintian: no error and no warning (its note on running as root aside).
lintian --fail-on error,warning $debs >"$tmp/lintian.out" 2>"$tmp/lintian.err" ||
    { cat "$tmp/lintian.out" "$tmp/lintian.err"; fail "lintian found errors or warnings"; }
[ -s "$tmp/lintian.out" ] && { cat "$tmp/lintian.out"; fail "lintian found something"; }

# The throw-away root. dpkg gets a database of its own, holding the system's installed
# packages (so that the dependencies are checked against what is there) but none of their
# files or scripts, and its own log.
root=$tmp/root
if [ "$(id -u)" = 0 ]; then
    admin=$root/var/lib/dpkg
    mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
    cp /var/lib/dpkg/status "$admin/status"
    : >"$admin/available"
    dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' | awk '$1 == "ii" { print $2 }' |
        (cd "$admin/info" && xargs -r -n 200 sh -c 'for p; do : >"$p.list"; done' sh)
    way="installed with dpkg --root"
    dpkg --root="$root" --log="$tmp/dpkg.log" -i $debs >"$tmp/dpkg.out" 2>&1 ||
        { cat "$tmp/dpkg.out"; fail "dpkg -i failed"; }
    for p in $packages; do
        [ "$(dpkg --root="$root" -s "$p" | sed -n 's/^Status: //p')" = "install ok installed" ] || fail "$p is not installed"
    done
else
    way="unpacked with dpkg-deb -x"
    for d in $debs; do
        dpkg-deb -x "$d" "$root"
    done
fi
u=$root/usr

setup_run
# No run path: under /usr the library is found through the loader's cache, which the trigger
# renews; here the loader is told the root's folder.
[ -z "$(readelf -d "$u/bin/rlload" | grep -i 'rpath\|runpath')" ] || fail "the packaged rlload has a run path"
check_programs "$u/bin" LD_LIBRARY_PATH="$u/$libdir"
ldd_out=$(env LD_LIBRARY_PATH="$u/$libdir" ldd "$u/bin/rlload")
echo "$ldd_out" | grep -q "librlload.so.$major => $u/$libdir/" || fail "the packaged rlload does not load the packaged library: $ldd_out"

build_cmake_consumer "$u" "$cxx"
run_consumer "$tmp/cmake-consumer/consumer" cmake LD_LIBRARY_PATH="$u/$libdir"

# pkg-config: under /usr the flags are the system's and drop out; with the root as the system
# root they point into it.
pc="$u/$libdir/pkgconfig"
[ "$(PKG_CONFIG_LIBDIR=$pc pkg-config --modversion rlload)" = "$version" ] || fail "pkg-config --modversion rlload is not $version"
flags=$(PKG_CONFIG_LIBDIR=$pc pkg-config --cflags --libs rlload)
[ "$(echo $flags)" = "-lrlload" ] || fail "pkg-config --cflags --libs rlload under /usr gives '$flags', not the system's folders dropped"
# shellcheck disable=SC2046
build_pc_consumer "$cxx" $(PKG_CONFIG_LIBDIR=$pc PKG_CONFIG_SYSROOT_DIR=$root pkg-config --cflags --libs rlload)
run_consumer "$tmp/pc-consumer" pkg-config LD_LIBRARY_PATH="$u/$libdir"

check_python "$u/lib/python3/dist-packages"
check_man "$u/share/man" $man_pages

if [ "$(id -u)" = 0 ]; then
    dpkg --root="$root" --log="$tmp/dpkg.log" --purge $packages >"$tmp/dpkg.out" 2>&1 ||
        { cat "$tmp/dpkg.out"; fail "dpkg --purge failed"; }
    left=$(find "$u" ! -type d 2>/dev/null | head -5)
    [ -z "$left" ] || fail "files left after the packages were removed: $left"
fi

echo "deb_test: $packages $debver pass lintian, are $way and work"
