#!/bin/sh
# demo/run.sh -- the main job on a bundled sample file (grows with the outputs).
set -e
RLLOAD=${1:-build/rlload}
"$RLLOAD" --version
"$RLLOAD" --help | head -5
