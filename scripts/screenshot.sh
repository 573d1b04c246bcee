#!/usr/bin/env bash
# Makes the README's picture of the monitor from a real run: the release
# build against tarnel-sim -seed 1 in a tmux window of its own, the pane
# captured with its styles (capture-pane -e), turned into HTML by aha and
# into a PNG by wkhtmltoimage, both Debian's. Run it again when the screens
# change:
#   scripts/screenshot.sh [out.png]        (default docs/monitor.png)
# Installs aha, wkhtmltopdf and a monospaced font with apt when they are
# missing, as scripts/deps.sh does for the build.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/monitor.png}
build=build/release
width=110
height=36

need=()
for p in aha wkhtmltopdf fonts-dejavu-core tmux; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >&2
fi
[ -x "$build/mossgrove-tarnel" ] && [ -x "$build/tarnel-sim" ] || make release >/dev/null

work=$(mktemp -d)
sock="$work/tmux"
cleanup() {
  tmux -S "$sock" kill-server 2>/dev/null || true
  [ -n "${sim:-}" ] && kill "$sim" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$build/tarnel-sim" -listen 127.0.0.1:0 -seed 1 -quiet >"$work/sim.out" &
sim=$!
url=""
for _ in $(seq 50); do
  url=$(head -n 1 "$work/sim.out")
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "tarnel-sim did not start" >&2; exit 1; }

# A fixed clock would need a fake one; the picture shows the time it was made.
tmux -S "$sock" -f /dev/null new-session -d -x "$width" -y "$height" \
  "exec env TERM=xterm-256color $(printf '%q' "$PWD/$build/mossgrove-tarnel") -url $(printf '%q' "$url")"
sleep 6
tmux -S "$sock" capture-pane -e -p >"$work/screen.ans"

# aha gives each styled run a span; the page is the terminal's own colours on
# black, in a font that has the box-drawing characters.
aha --black --title "mossgrove-tarnel" <"$work/screen.ans" |
  sed 's|<pre>|<pre style="font-family: \x27DejaVu Sans Mono\x27, monospace; font-size: 14px; line-height: 1.2; margin: 0; padding: 12px;">|' \
    >"$work/screen.html"
wkhtmltoimage --quiet --width 960 --quality 10 "$work/screen.html" "$work/screen.png"
mkdir -p "$(dirname "$out")"
mv "$work/screen.png" "$out"
echo "$out"
