#!/bin/sh
# run.sh -- `make demo`: converts the bundled sample recording (demo/sample.rl) into each of
# rlload's file outputs, in runs of its own, since a run writes either an RL file or a text
# file. The outputs go into one folder (default: demo/ beside the rlload program); the runs
# that refuse to replace a file are given -over, so the demo can run again. When the Python
# module was built beside the program and matplotlib is there, it draws the sample's sweeps
# too (the README's picture); without them the demo does the rest all the same.
#
#     sh demo/run.sh [RLLOAD [OUTDIR]]
set -e
if [ "${1-}" = --help ]; then
    echo "Usage: sh demo/run.sh [RLLOAD [OUTDIR]]"
    echo "Converts demo/sample.rl with RLLOAD (default: build/rlload) into each of its file"
    echo "outputs, in OUTDIR (default: demo/ beside RLLOAD)."
    exit 0
fi
RLLOAD=${1:-build/rlload}
HERE=$(cd "$(dirname "$0")" && pwd)
RLLOAD=$(cd "$(dirname "$RLLOAD")" && pwd)/$(basename "$RLLOAD")
OUT=${2:-$(dirname "$RLLOAD")/demo}

mkdir -p "$OUT"
cd "$OUT"
OUT=$(pwd)
cp "$HERE/sample.rl" sample.rl
rm -f text.log rl.log readback.log

# Runs rlload with its log in a file of the folder; shows the log when the run fails.
run() {
    log=$1
    shift
    echo "  rlload $* -logfile $log"
    if ! "$RLLOAD" "$@" -logfile "$log"; then
        cat "$log" >&2
        echo "demo: rlload failed" >&2
        exit 1
    fi
}

echo "Converting $HERE/sample.rl:"
run text.log sample.rl -textfile sample.txt -sditem 1 -headerfile header.txt
run rl.log sample.rl -ofile copy -sdfile sample.sd -over
run readback.log copy,510 -textfile copy.txt

PYTHON=${PYTHON:-/usr/bin/python3}
MODULE=$(dirname "$RLLOAD")/python
if [ -d "$MODULE/rlload" ] && PYTHONPATH=$MODULE "$PYTHON" -c 'import rlload, matplotlib' 2>/dev/null; then
    echo "  python3 -m rlload plot sample.rl -o sample.png"
    PYTHONPATH=$MODULE "$PYTHON" -m rlload plot sample.rl -o sample.png
    picture="  sample.png    the sample's sweeps, drawn by rlload.plot"
else
    picture="  (no picture: it needs the Python module, built beside rlload, and python3-matplotlib)"
fi

cat <<END

Outputs in $OUT:
  sample.txt    text export: both sweeps side by side, status item 1 (temp) first
  header.txt    the sample's header lines
  copy,510      a new RL file: every column as five-byte floats, status data removed
  sample.sd     the status-data list: one line per status-data block
  copy.txt      the new RL file read back, as a text table
$picture
  *.log         the log of each run
END
