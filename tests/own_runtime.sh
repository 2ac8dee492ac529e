#!/bin/sh
# Runs a test program with a runtime folder (XDG_RUNTIME_DIR) of its own, made for
# this run and removed after it: what one program leaves there (the sound system's
# folder, say) is never seen by another, nor by a second copy of the suite running
# from the same build folder. A program killed by a signal is reported as such.
dir=$(mktemp -d "${TMPDIR:-/tmp}/linktally-runtime-XXXXXX") || exit 1
XDG_RUNTIME_DIR=$dir "$@"
status=$?
rm -rf "$dir"
if [ "$status" -gt 128 ] && [ "$status" -lt 160 ]; then
    trap - "$((status - 128))"
    kill -s "$((status - 128))" $$ 2>/dev/null || kill "-$((status - 128))" $$
fi
exit "$status"
