# consumers.sh -- what the two install tests (consumer_test.sh: a moved prefix; deb_test.sh: the
# Debian packages) check of an installed rlload, sourced by both: the installed programs against
# the build's own, the consumer program built with find_package and with pkg-config, the Python
# module, the manual pages. Each function ends the test through the sourcing script's fail().
#
# The sourcing script sets: tmp (its temporary folder), src (the source tree), driver and gen
# (the build's rlload and rlload-gen, which give the expected outputs) and version.
if [ "${1-}" = --help ]; then
    echo "Usage: . consumers.sh"
    echo "Sourced by consumer_test.sh and deb_test.sh: the checks of an installed rlload they share."
    exit 0
fi

# Options of every conversion; -sditem puts the status data in the text too.
args="-sditem 1 -debug 0"

# A folder $tmp/run with the sample and what the build's programs make: ref.txt and
# ref-header.txt of the sample, gen-ref.rl (a generated recording with status data, two-byte
# columns and factors) and its text gen-ref.txt. The current folder afterwards.
setup_run() {
    mkdir "$tmp/run"
    cd "$tmp/run"
    cp "$src/demo/sample.rl" sample.rl
    "$driver" sample.rl -textfile ref.txt -headerfile ref-header.txt $args
    [ -s ref.txt ] || fail "the build's rlload wrote no text"
    "$gen" -c 5 -r 3000 -k 100 -s 4 -n 7 -t mixed -x 7 gen-ref.rl
    "$driver" gen-ref.rl -textfile gen-ref.txt $args
}

# check_programs BIN [ENV...]: BIN/rlload, run through env with ENV, converts the sample as the
# build's rlload does and names the version; BIN/rlload-gen writes the build's generator's
# bytes, and names the version too.
check_programs() {
    bin=$1
    shift
    env "$@" "$bin/rlload" sample.rl -textfile inst.txt -headerfile inst-header.txt $args ||
        fail "the installed rlload failed"
    cmp ref.txt inst.txt || fail "the installed rlload's text differs from the build's"
    cmp ref-header.txt inst-header.txt || fail "the installed rlload's header file differs from the build's"
    [ "$(env "$@" "$bin/rlload" --version)" = "rlload $version" ] || fail "the installed rlload --version is not 'rlload $version'"
    "$bin/rlload-gen" -c 5 -r 3000 -k 100 -s 4 -n 7 -t mixed -x 7 gen.rl || fail "the installed rlload-gen failed"
    cmp gen-ref.rl gen.rl || fail "the installed rlload-gen writes other bytes than the build's"
    env "$@" "$bin/rlload" gen.rl -textfile gen.txt $args || fail "the installed rlload cannot read rlload-gen's recording"
    cmp gen-ref.txt gen.txt || fail "the installed rlload's text of rlload-gen's recording differs from the build's"
    [ "$("$bin/rlload-gen" --version)" = "rlload-gen $version" ] || fail "the installed rlload-gen --version is not 'rlload-gen $version'"
}

# run_consumer PROG HOW [ENV...]: the consumer, run through env with ENV, names the version of
# its headers and of its library, writes the reference's text, and in -origin mode every
# message reaches its host window as a command, the last one the run's end.
run_consumer() {
    prog=$1 how=$2
    shift 2
    env "$@" "$prog" sample.rl -textfile "$how.txt" $args >"$how.out" || fail "the $how consumer failed"
    head -1 "$how.out" | grep -qx "headers $version ($version), library $version" ||
        fail "the $how consumer's versions: $(head -1 "$how.out")"
    cmp ref.txt "$how.txt" || fail "the $how consumer's text differs from rlload's"
    grep -qx "returned 0 after 0 commands, 0 address requests, 0 finished notices" "$how.out" ||
        fail "the $how consumer's run without -origin: $(cat "$how.out")"
    # (What the plug-in writes straight to its log stream in -origin mode goes to standard error.)
    env "$@" "$prog" sample.rl -origin >"$how-origin.out" 2>"$how-origin.err" || fail "the $how consumer failed with -origin"
    tail -2 "$how-origin.out" | head -1 | grep -qx 'CMD type "KW_DLL: Done! "' ||
        fail "the $how consumer's host window did not receive the run's messages: $(tail -3 "$how-origin.out")"
    grep -q '^returned 0 after [1-9][0-9]* commands' "$how-origin.out" || fail "the $how consumer: $(tail -1 "$how-origin.out")"
}

# build_cmake_consumer PREFIX CXX: the consumer built with find_package(rlload) from PREFIX, as
# $tmp/cmake-consumer/consumer.
build_cmake_consumer() {
    cmake -S "$src/tests/install/consumer" -B "$tmp/cmake-consumer" -DCMAKE_CXX_COMPILER="$2" \
          -DCMAKE_PREFIX_PATH="$1" -DCMAKE_BUILD_TYPE=Release >"$tmp/cmake-consumer.log" 2>&1 &&
        cmake --build "$tmp/cmake-consumer" >>"$tmp/cmake-consumer.log" 2>&1 ||
        { cat "$tmp/cmake-consumer.log"; fail "the consumer does not build with find_package(rlload)"; }
}

# build_pc_consumer CXX FLAGS...: the consumer built with FLAGS (what pkg-config gave), as
# $tmp/pc-consumer.
build_pc_consumer() {
    cxx=$1
    shift
    "$cxx" -std=c++17 -Wall -Wextra -Werror "$src/tests/install/consumer/consumer.cc" -o "$tmp/pc-consumer" "$@" ||
        fail "the consumer does not build with pkg-config"
}

# check_python SITE: Debian's python3, with SITE first on its path, imports rlload from SITE,
# names the version, and writes the sample's text as the build's rlload does.
check_python() {
    out=$(env -u LD_LIBRARY_PATH PYTHONPATH="$1" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c '
import rlload
print(rlload.__version__)
print(rlload.__file__)
rlload.open("sample.rl").to_text("py.txt", sditem=1)
') || fail "import rlload from $1 failed"
    [ "$(echo "$out" | sed -n 1p)" = "$version" ] || fail "rlload.__version__ is '$(echo "$out" | sed -n 1p)', not $version"
    case $(echo "$out" | sed -n 2p) in
        "$1"/rlload/__init__.py) ;;
        *) fail "python3 imported rlload from $(echo "$out" | sed -n 2p), not from $1" ;;
    esac
    cmp ref.txt py.txt || fail "the installed module's text differs from rlload's"
}

# check_man DIR PAGE...: man -l renders each installed page DIR/PAGE without a word on standard
# error.
check_man() {
    dir=$1
    shift
    for page in "$@"; do
        [ -f "$dir/$page" ] || fail "no manual page $page"
        text=$(MANWIDTH=80 man -l "$dir/$page" 2>"$tmp/man.err") || fail "man -l $page failed"
        [ -s "$tmp/man.err" ] && fail "man -l $page: $(cat "$tmp/man.err")"
        [ -n "$text" ] || fail "man -l renders $page empty"
    done
}

# The manual pages as installed, compressed.
man_pages="man1/rlload.1.gz man1/rlload-gen.1.gz man5/rlload-commands.5.gz"
