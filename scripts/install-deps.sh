#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, if any is missing.
# Usage: install-deps.sh [run|cli|test|package]   (cli: the command-line tool alone, no Qt; test adds the
# sanitizer runtimes, clang and the window tools; package the Debian packaging tools)
set -euo pipefail

packages=(cmake ninja-build g++)
if [[ ${1:-run} != cli ]]; then
  # The window: Qt, its font, and the SVG icon engine that draws the window's icon.
  packages+=(qt6-base-dev qt6-base-dev-tools fonts-dejavu-core libqt6svg6)
fi
packages+=(libsleef-dev)  # the fast synthesis' vectorised cosines (without it: the C library's cos)
# Capture of the virtual board's outputs, and its plots.
packages+=(pkg-config libsndfile1-dev gnuplot-nox sox)
# The player's ring between its reader thread and the streaming thread (Boost.Lockfree, header-only).
packages+=(libboost-dev)
# Building the Debian package, and checking it.
if [[ ${1:-run} == test || ${1:-run} == package ]]; then
  packages+=(dpkg-dev fakeroot file lintian desktop-file-utils)
fi
# dacstream-cli: its option parser, its JSON summary, its man page.
packages+=(libcli11-dev nlohmann-json3-dev help2man)
# The Python module: pybind11 and numpy for Debian's own python3.
packages+=(python3-dev pybind11-dev python3-numpy)
if [[ ${1:-run} == test ]]; then
  packages+=(python3-pytest)  # the module's tests
  # Real clients of the SCPI server: PyVISA with its pure-Python backend, and lxi scpi.
  packages+=(python3-pyvisa python3-pyvisa-py lxi-tools)
  packages+=(rt-tests)  # cyclictest: the machine's wake-up latency beside the highest clean rate (bench.sh)
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev clang-format git
             xvfb openbox xdotool wmctrl x11-utils imagemagick)
  packages+=(man-db)  # the man pages, read from the build tree
  # The Windows builds and wine to run them: 32-bit, the target, and 64-bit where 32-bit wine cannot run.
  packages+=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix googletest wine wine32:i386 wine64)
fi

if [[ ${1:-run} == soak ]]; then
  packages+=(stress-ng)  # the CPU hog of scripts/soak.sh
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ $status == installed ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
if [[ " ${missing[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
