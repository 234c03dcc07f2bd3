#!/bin/sh
# Runs a test program under umockdev-wrapper. umockdev's preload library comes first in
# LD_PRELOAD, where AddressSanitizer wants its own runtime: a sanitizer build is told not to
# insist (its interceptors still work; the order only matters to the check).
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
export ASAN_OPTIONS
exec umockdev-wrapper "$@"
