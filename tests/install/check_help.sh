#!/bin/sh
# check_help.sh -- every program of the tree answers --help: status 0, its usage on standard
# output, nothing on standard error, no file made, and soon (a program that took --help for
# an argument would go to work instead). Each is run in an empty folder of its own.
set -eu
if [ "${1-}" = --help ]; then
    echo "Usage: sh check_help.sh PROGRAM..."
    echo "Runs each PROGRAM (a .sh file with sh, bench/run and bench/run_python with Debian's python3) with --help."
    exit 0
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/rlload-help.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail=0
n=0
for prog in "$@"; do
    n=$((n + 1))
    dir=$tmp/$n
    mkdir "$dir"
    status=0
    case $prog in
        *.sh) (cd "$dir" && timeout 20 sh "$prog" --help) >"$tmp/out" 2>"$tmp/err" || status=$? ;;
        */bench/run | */bench/run_python) (cd "$dir" && timeout 20 /usr/bin/python3 "$prog" --help) >"$tmp/out" 2>"$tmp/err" || status=$? ;;
        *) (cd "$dir" && timeout 20 "$prog" --help) >"$tmp/out" 2>"$tmp/err" || status=$? ;;
    esac
    what=
    [ $status = 0 ] || what="$what, status $status"
    [ -s "$tmp/out" ] || what="$what, nothing on standard output"
    [ -s "$tmp/err" ] && what="$what, on standard error: $(head -3 "$tmp/err")"
    made=$(ls -A "$dir")
    [ -n "$made" ] && what="$what, made: $made"
    if [ -n "$what" ]; then
        echo "check_help: $prog --help:${what#,}"
        fail=1
    fi
done
[ $fail = 0 ] && echo "check_help: $n programs answer --help"
exit $fail
