#!/bin/sh
# check_exports.sh -- what librlload.so shows the programs that load it: the soname
# librlload.so.MAJOR, and among its dynamic symbols LOADRLFILE, rlload_discard_outputs and the
# C++ names of namespace rlload (with their type information and virtual tables) only; every
# other symbol, the standard library's template instances included, stays hidden.
set -eu
if [ "${1-}" = --help ]; then
    echo "Usage: sh check_exports.sh LIBRARY SONAME"
    echo "Checks the soname of LIBRARY and that it exports LOADRLFILE and namespace rlload only."
    exit 0
fi
lib=$1 want=$2
fail=0

soname=$(readelf -d "$lib" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
if [ "$soname" != "$want" ]; then
    echo "check_exports: $lib has the soname '$soname', not $want"
    fail=1
fi

defined=$(nm -D --defined-only -C "$lib" | sed 's/^[0-9a-fA-F]* [A-Za-z] //')
echo "$defined" | grep -qx LOADRLFILE || { echo "check_exports: $lib does not export LOADRLFILE"; fail=1; }
others=$(echo "$defined" | grep -v -x -e LOADRLFILE -e rlload_discard_outputs -e 'rlload::.*' -e 'typeinfo for rlload::.*' \
                                     -e 'typeinfo name for rlload::.*' -e 'vtable for rlload::.*' || true)
if [ -n "$others" ]; then
    echo "check_exports: $lib exports what is no part of its interface:"
    echo "$others" | sed 's/^/    /'
    fail=1
fi

[ $fail = 0 ] && echo "check_exports: $lib ($soname) exports:" $(echo "$defined" | sed 's/(.*//' | sort -u)
exit $fail
