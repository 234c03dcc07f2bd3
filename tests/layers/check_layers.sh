#!/usr/bin/env bash
# Checks that every folder of src/ imports only folders below it (the README's folder map):
#   mbus, crypto < codec < platform < session < app, cli < the Part folders of the window.
# Folders of one rank never import each other, so no folder cycle can form; an include that
# climbs with ../ is refused, as the check could not place it. Besides:
# the Linux (or Windows) forms under platform/ are reached only from platform/, and the pure
# folders include no toolkit header. Prints each offending #include; exits 1 when there is one.
# Usage: tests/layers/check_layers.sh [source root]   (default: this tree's src/)
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/../../src" && pwd)}
cd "$src"
find . -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%P\n' | sort |
  xargs grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' |
  awk '
  BEGIN {
    split("mbus:0 crypto:0 codec:1 platform:2 session:3 app:4 cli:4 link:5 protocol:5 wireless:5 service:5 autotest:5 users:5 update:5 converter:5", pairs, " ")
    for (i in pairs) { split(pairs[i], kv, ":"); rank[kv[1]] = kv[2] }
    pure_rank = 3
    bad = 0
  }
  function fail(msg) { print msg; bad = 1 }
  {
    colon = index($0, ":"); file = substr($0, 1, colon - 1)
    rest = substr($0, colon + 1); colon = index(rest, ":"); line = substr(rest, 1, colon - 1)
    text = substr(rest, colon + 1)
    split(file, parts, "/"); from = parts[1]
    where = "src/" file ":" line ": "
    if (!(from in rank)) { if (!(from in unknown)) fail(where "folder " from "/ has no place in the layers"); unknown[from] = 1; next }
    if (match(text, /<[^>]*>/)) {
      header = substr(text, RSTART + 1, RLENGTH - 2)
      if (rank[from] <= pure_rank && header ~ /^(fx[a-z]*\.h|FX[A-Za-z0-9_]*\.h|fox-1\.6\/.*)$/)
        fail(where from "/ is a pure folder and must not include the toolkit (" header ")")
      next
    }
    if (!match(text, /"[^"]*"/)) next
    header = substr(text, RSTART + 1, RLENGTH - 2)
    if (header ~ /(^|\/)\.\.(\/|$)/) { fail(where header ": an include that climbs with ../ escapes the layers; name the header from src/"); next }
    slash = index(header, "/"); if (slash == 0) next
    to = substr(header, 1, slash - 1)
    if (!(to in rank)) next
    if (header ~ /^platform\/(linux|windows)\// && from != "platform")
      fail(where header ": the platform forms are reached only through the interfaces in platform/")
    if (to == from) next
    if (rank[to] > rank[from]) fail(where from "/ imports " to "/, which stands above it (" header ")")
    else if (rank[to] == rank[from]) fail(where from "/ imports " to "/, a folder of its own rank (" header ")")
  }
  END { exit bad }'
