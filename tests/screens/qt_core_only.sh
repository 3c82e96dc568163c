#!/usr/bin/env bash
# Fails when the program given loads, directly or through another library,
# any Qt library beyond Core, Concurrent and Test: the screen states are
# meant to run without Qt Gui, Network or OpenGL. DBus is allowed: the OS
# credential store library speaks it, and whether the linker keeps that
# library depends on the build type (a Debug build keeps it, a release
# build drops it as unused).
set -euo pipefail
program="$1"
loaded="$(ldd "$program")"
qt="$(grep -o 'libQt6[A-Za-z]*' <<<"$loaded" | sort -u)"
if ! grep -qx 'libQt6Core' <<<"$qt"; then
  echo "$program loads no Qt Core; ldd said:" >&2
  echo "$loaded" >&2
  exit 1
fi
beyond="$(grep -vx -e libQt6Core -e libQt6Concurrent -e libQt6Test -e libQt6DBus <<<"$qt" || true)"
if [[ -n "$beyond" ]]; then
  echo "$program loads Qt libraries beyond Core:" >&2
  echo "$beyond" >&2
  exit 1
fi
echo "$program loads only:" $qt
