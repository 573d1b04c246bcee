#!/usr/bin/env bash
# Builds the Debian package in a release tree (build/deb unless one is given)
# with Debian's build flags (hardening included), and prints its path.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
tree="${1:-$src/build/deb}"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$src" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_TESTS=OFF \
  "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$tree" -j "${JOBS:-4}"
cd "$tree"
cpack -G DEB >/dev/null
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' CPackConfig.cmake)"
echo "$tree/mossgrove-tarnel_${version}_$(dpkg --print-architecture).deb"
