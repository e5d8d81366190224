#!/bin/sh
# man_test.sh -- the manual pages render without a warning (mandoc's checker, groff with every
# warning, man -l), and they keep up with the code: every option of the plug-in's table and
# every option of the driver's --help has its entry in rlload.1, every command word of the
# interpreter its entry in rlload-commands.5, every option of rlload-gen's --help its entry in
# rlload-gen.1.
set -eu
if [ "${1-}" = --help ]; then
    echo "Usage: sh man_test.sh SOURCE RLLOAD RLLOAD_GEN"
    echo "Checks the manual pages of SOURCE/man against the sources and the --help of RLLOAD"
    echo "and RLLOAD_GEN."
    exit 0
fi
src=$1 driver=$2 gen=$3
page1=$src/man/rlload.1
page5=$src/man/rlload-commands.5
pagegen=$src/man/rlload-gen.1
fail=0
for tool in mandoc groff man; do
    command -v $tool >/dev/null || { echo "man_test: $tool is not installed (Debian: mandoc, groff-base, man-db)"; exit 1; }
done

for page in "$page1" "$page5" "$pagegen"; do
    out=$(mandoc -T lint -W warning "$page" 2>&1) || true
    [ -z "$out" ] || { echo "man_test: mandoc -T lint:"; echo "$out"; fail=1; }
    out=$(groff -man -ww -z "$page" 2>&1) || { echo "man_test: groff failed on $page"; fail=1; }
    [ -z "$out" ] || { echo "man_test: groff -ww:"; echo "$out"; fail=1; }
    text=$(MANWIDTH=80 man -l "$page" 2>"${TMPDIR:-/tmp}/man_test.$$") || { echo "man_test: man -l failed on $page"; fail=1; }
    if [ -s "${TMPDIR:-/tmp}/man_test.$$" ]; then
        echo "man_test: man -l $page:"
        cat "${TMPDIR:-/tmp}/man_test.$$"
        fail=1
    fi
    rm -f "${TMPDIR:-/tmp}/man_test.$$"
    [ -n "$text" ] || { echo "man_test: man -l renders $page empty"; fail=1; }
done

# An entry is a tagged paragraph whose tag begins with the name: ".TP" and then ".B name" or
# ".BI name ...". Dashes are written \- in the pages.
has_entry() {
    WANT=$(echo "$2" | sed 's/-/\\-/g') awk 'tp && ($1 == ".B" || $1 == ".BI") && $2 == ENVIRON["WANT"] { found = 1 }
        { tp = ($1 == ".TP") } END { exit !found }' "$1"
}

plugin=$(tr '\n' ' ' <"$src/src/core/optnames.cc" | grep -o 'option_names\[[A-Z_]*\] = {[^}]*}' |
         grep -o '"-[a-z]*"' | tr -d '"')
[ -n "$plugin" ] || { echo "man_test: no option names found in src/core/optnames.cc"; fail=1; }
for o in $plugin; do
    has_entry "$page1" "$o" || { echo "man_test: rlload.1 has no entry for the plug-in option $o"; fail=1; }
done

driveropts=$("$driver" --help | grep '^  --' | grep -o -e '--[a-z-]*')
[ -n "$driveropts" ] || { echo "man_test: no driver options found in rlload --help"; fail=1; }
for o in $driveropts; do
    has_entry "$page1" "$o" || { echo "man_test: rlload.1 has no entry for the driver option $o"; fail=1; }
done

words=$(grep -o 'cmd == "[A-Z]*"' "$src/src/commands/interp.cc" | sed 's/.*"\(.*\)"/\1/')
[ -n "$words" ] || { echo "man_test: no command words found in src/commands/interp.cc"; fail=1; }
for w in $words; do
    has_entry "$page5" "$w" || { echo "man_test: rlload-commands.5 has no entry for the command $w"; fail=1; }
done

# rlload-gen.1 writes its tags the GNU way, "\fB\-c\fR, \fB\-\-columns\fR \fIn\fR": an entry
# is a tag line, after ".TP", that holds the option in bold.
gen_has_entry() {
    WANT=$(printf '\\fB%s\\fR' "$(printf '%s' "$1" | sed 's/-/\\-/g')") awk 'tp && index($0, ENVIRON["WANT"]) { found = 1 }
        { tp = ($1 == ".TP") } END { exit !found }' "$pagegen"
}
genopts=$("$gen" --help | grep '^ *-' | grep -o -e '--[a-z-]*' -e ' -[a-zA-Z]' | tr -d ' ')
[ -n "$genopts" ] || { echo "man_test: no options found in rlload-gen --help"; fail=1; }
for o in $genopts; do
    gen_has_entry "$o" || { echo "man_test: rlload-gen.1 has no entry for the option $o"; fail=1; }
done

[ $fail = 0 ] && echo "man_test: the three pages render cleanly and name" $(echo $plugin | wc -w) "plug-in options," \
    $(echo $driveropts | wc -w) "driver options," $(echo $words | wc -w) "commands and" \
    $(echo $genopts | wc -w) "options of rlload-gen"
exit $fail
