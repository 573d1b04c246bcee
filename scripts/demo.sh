#!/usr/bin/env bash
# Runs the monitor against a local tarnel-sim, or against the feed at $URL
# when one is given; the simulator is stopped when the monitor ends.
#   scripts/demo.sh [program options...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release

if [ -n "${URL:-}" ]; then
  exec "$build/mossgrove-tarnel" -url "$URL" "$@"
fi

out=$(mktemp)
"$build/tarnel-sim" -listen "${SIM_LISTEN:-127.0.0.1:8787}" -quiet >"$out" &
sim=$!
# The simulator may be gone already: ctrl+c reaches it too.
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -f "$out"' EXIT

# The simulator's first line is its URL.
for _ in $(seq 50); do
  url=$(head -n 1 "$out")
  [ -n "$url" ] && break
  kill -0 "$sim" 2>/dev/null || { echo "tarnel-sim did not start (is ${SIM_LISTEN:-127.0.0.1:8787} in use? set SIM_LISTEN)" >&2; exit 1; }
  sleep 0.1
done
[ -n "$url" ] || { echo "tarnel-sim did not start" >&2; exit 1; }

status=0
"$build/mossgrove-tarnel" -url "$url" "$@" || status=$?
exit "$status"
