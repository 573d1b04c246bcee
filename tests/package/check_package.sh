#!/usr/bin/env bash
# Checks the Debian package built in TREE (scripts/deb.sh TREE): its name,
# lintian without an error, dependencies that are the packages of the
# libraries the programs link, and, unpacked into a root of its own, both
# programs running, every manual page rendering through man without a warning,
# the changelog and copyright in place, and the same files as `cmake --install`
# of the tree puts under a prefix.
#
#   check_package.sh TREE SOURCE_DIR
set -euo pipefail
tree="$1"
src="$2"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$tree/CPackConfig.cmake")"
deb="$tree/mossgrove-tarnel_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "FAIL: no package $deb" >&2; exit 1; }
echo "package: $deb"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Lintian's whole report, then any error in it fails the test.
lintian --display-info --pedantic "$deb" >"$work/lintian" 2>&1 || true
echo "--- lintian --display-info --pedantic"
cat "$work/lintian"
echo "---"
if grep -q '^E: ' "$work/lintian"; then
  fail "lintian reports errors"
fi

# The control fields the packaging sets.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = mossgrove-tarnel ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends="$(field Depends)"
echo "Depends: $depends"
# The package names alone, one a line.
depended="$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')"

root="$work/root"
dpkg-deb -x "$deb" "$root"

# Files that are always there, and those that arrive with the sim's manual page
# and the completions: each one checked when the package holds it, and the
# completions all four or none.
required=(
  usr/bin/mossgrove-tarnel
  usr/bin/tarnel-sim
  usr/share/man/man1/mossgrove-tarnel.1.gz
  usr/share/doc/mossgrove-tarnel/copyright
  usr/share/doc/mossgrove-tarnel/changelog.gz
)
if [ -f "$src/man/tarnel-sim.1" ]; then required+=(usr/share/man/man1/tarnel-sim.1.gz); fi
completions=(
  usr/share/bash-completion/completions/mossgrove-tarnel
  usr/share/bash-completion/completions/tarnel-sim
  usr/share/zsh/vendor-completions/_mossgrove-tarnel
  usr/share/zsh/vendor-completions/_tarnel-sim
)
held=0
for f in "${completions[@]}"; do
  if [ -e "$root/$f" ]; then held=$((held + 1)); fi
done
if [ "$held" -gt 0 ]; then
  required+=("${completions[@]}")
else
  echo "note: no shell completions in the package yet"
fi
for f in "${required[@]}"; do
  [ -e "$root/$f" ] || fail "not in the package: /$f"
done

# Every library a program links is there through its package's dependency.
for program in "$root"/usr/bin/*; do
  if readelf -d "$program" | grep -Eq '\((RPATH|RUNPATH)\)'; then
    fail "$program has a library search path"
  fi
  for lib in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    # ldconfig's first entry of the name is the native one.
    path="$(ldconfig -p | awk -v l="$lib" '$1 == l && !p { p = $NF } END { print p }')"
    # dpkg knows the file by one of its /lib and /usr/lib names: ask by its
    # folder (the architecture's) and name alone.
    real="$(readlink -f "$path")"
    owner="$({ dpkg -S "*/$(basename "$(dirname "$real")")/$(basename "$real")" 2>/dev/null || true; } |
      awk -F: 'NR == 1 { print $1 }')"
    if [ -z "$owner" ]; then
      fail "$lib ($path) belongs to no package"
    elif ! grep -qxF "$owner" <<<"$depended"; then
      fail "$(basename "$program") links $lib of $owner, which Depends does not name"
    fi
  done
done

# Both programs run from the unpacked root.
out="$("$root/usr/bin/mossgrove-tarnel" -version)" || fail "mossgrove-tarnel -version: status $?"
[ "$out" = "mossgrove-tarnel $version" ] || fail "mossgrove-tarnel -version says: $out"
if out="$("$root/usr/bin/tarnel-sim" --help 2>&1)"; then
  grep -q '^Usage:' <<<"$out" || fail "tarnel-sim --help says: $out"
else
  fail "tarnel-sim --help: status $?: $out"
fi

# Every manual page renders through man, from the file, without a warning and
# with its NAME section; the completions are valid shell.
for page in "$root"/usr/share/man/man1/*; do
  if ! out="$(MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings -l "$page" 2>"$work/man.err")"; then
    fail "man -l $(basename "$page"): status $?"
  fi
  if [ -s "$work/man.err" ]; then fail "man -l $(basename "$page") warns: $(cat "$work/man.err")"; fi
  grep -q '^NAME$' <<<"$out" || fail "$(basename "$page") renders no NAME section"
done
for f in "$root"/usr/share/bash-completion/completions/*; do
  [ -e "$f" ] || continue
  bash -n "$f" || fail "$f is not valid bash"
done
if command -v zsh >/dev/null; then
  for f in "$root"/usr/share/zsh/vendor-completions/*; do
    [ -e "$f" ] || continue
    zsh -n "$f" || fail "$f is not valid zsh"
  done
fi

# The changelog is Debian's format, compressed, and names this version.
changelog="$root/usr/share/doc/mossgrove-tarnel/changelog.gz"
if [ -f "$changelog" ]; then
  zcat "$changelog" >"$work/changelog"
  [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
    fail "the changelog's latest version is not $version"
fi

# cmake --install of the same tree puts the same files under its prefix.
prefix="$work/prefix"
cmake --install "$tree" --prefix "$prefix/usr" >/dev/null
(cd "$root" && find . ! -type d | sort) >"$work/package.list"
(cd "$prefix" && find . ! -type d | sort) >"$work/install.list"
diff -u "$work/package.list" "$work/install.list" || fail "cmake --install and the package hold different files"

if [ "$failures" -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "the package holds: $(tr '\n' ' ' <"$work/package.list")"
