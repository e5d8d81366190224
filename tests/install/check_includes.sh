#!/bin/sh
# check_includes.sh -- every include of the tree's own headers keeps the folder rule that
# ARCHITECTURE.md states in its table "Which folder may include which". The table is read from
# ARCHITECTURE.md itself, so the page and the check cannot tell two stories.
#
# A row names a folder and what it may include besides itself: folders (`src/core/`) or single
# headers (`host/channel.h`), or "anything". A folder of src/, emuhost/, driver/, gen/, python/
# or include/ that has no row fails the check, so a new folder must be given its place.
set -eu
if [ "${1-}" = --help ]; then
    echo "Usage: sh check_includes.sh [SOURCE_DIR]"
    echo "Checks that the includes of SOURCE_DIR (default: the tree this script is in) keep the folder rule of its ARCHITECTURE.md."
    exit 0
fi
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"

# The table's rows as "folder|allowed allowed ...": its first column and the code spans of its
# second, from the heading to the first line that is no table row.
rules=$(awk '
    /^## Which folder may include which/ { on = 1; next }
    on && /^\|/ {
        started = 1
        split($0, cell, "|")
        f = cell[2]; gsub(/[ `]/, "", f)
        if (f == "folder" || f ~ /^-+$/) next
        a = cell[3]; out = ""
        while (match(a, /`[^`]+`/)) {
            out = out " " substr(a, RSTART + 1, RLENGTH - 2)
            a = substr(a, RSTART + RLENGTH)
        }
        if (cell[3] ~ /anything/) out = out " *"
        print f "|" out
        next
    }
    on && started { exit }
' ARCHITECTURE.md)
[ -n "$rules" ] || { echo "check_includes: no table \"Which folder may include which\" in ARCHITECTURE.md"; exit 1; }

# The folder an include names: "core/msg.h" is src/core/, "rlload/rlload.h" is include/,
# "emuhost/emuhost.h" is emuhost/.
folder_of() {
    top=${1%%/*}
    if [ -d "src/$top" ]; then echo "src/$top/"
    elif [ -d "include/$top" ]; then echo "include/"
    elif [ -d "$top" ]; then echo "$top/"
    else echo "?"
    fi
}

fail=0
checked=0
for dir in include/ src/*/ emuhost/ driver/ gen/ python/; do
    [ -d "$dir" ] || continue
    allowed=$(printf '%s\n' "$rules" | awk -F'|' -v d="$dir" '$1 == d { print $2 }')
    if ! printf '%s\n' "$rules" | awk -F'|' -v d="$dir" '$1 == d { found = 1 } END { exit !found }'; then
        echo "check_includes: $dir has no row in ARCHITECTURE.md's folder rule"
        fail=1
        continue
    fi
    for file in $(find "$dir" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cc' -o -name '*.c' \) | sort); do
        for inc in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
            case $inc in */*) ;; *) continue ;; esac
            checked=$((checked + 1))
            to=$(folder_of "$inc")
            [ "$to" = "$dir" ] && continue
            ok=0
            for a in $allowed; do
                if [ "$a" = "*" ] || [ "$a" = "$to" ] || [ "$a" = "$inc" ]; then ok=1; break; fi
            done
            if [ $ok = 0 ]; then
                echo "check_includes: $file includes \"$inc\" ($to), which $dir may not include"
                fail=1
            fi
        done
    done
done
[ $fail = 0 ] && echo "check_includes: $checked includes keep the folder rule"
exit $fail
