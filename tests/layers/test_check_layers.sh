#!/usr/bin/env bash
# The layer check must catch each kind of bad include, and let the allowed ones pass.
set -uo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_layers.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0
# file | line it contains | expected exit status of the check
while IFS='|' read -r file line expected; do
  rm -rf "$tree/src" && mkdir -p "$tree/src/$(dirname "$file")"
  printf '%s\n' "$line" >"$tree/src/$file"
  "$check" "$tree/src" >/dev/null
  status=$?
  if [ "$status" != "$expected" ]; then
    echo "FAIL: $file with '$line': check exited $status, expected $expected"
    failures=$((failures + 1))
  fi
done <<'CASES'
codec/a.cpp|#include "mbus/crc16.h"|0
protocol/a.cpp|#include "app/Kelvaro.h"|0
cli/a.cpp|#include "session/dongle_job.h"|0
platform/a.cpp|#include "platform/linux/uucp_lock.h"|0
codec/a.cpp|#include "icons.h"|0
codec/a.h|#include "session/reply_wait.h"|1
session/a.cpp|#include "app/Kelvaro.h"|1
protocol/a.cpp|#include "link/b.h"|1
cli/a.cpp|#include "app/b.h"|1
mbus/a.cpp|#include "crypto/aes128.h"|1
link/a.cpp|#include "platform/linux/serial_port.cpp"|1
session/a.cpp|#include <fx.h>|1
platform/a.h|#include <FXString.h>|1
newfolder/a.cpp|#include <string>|1
session/a.cpp|#include "../app/Kelvaro.h"|1
codec/a.cpp|#include "../mbus/crc16.h"|1
session/a.cpp|#include "session/../app/Kelvaro.h"|1
CASES
exit $((failures > 0))
