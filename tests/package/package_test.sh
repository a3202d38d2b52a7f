#!/usr/bin/env bash
# Packages the build (cpack), checks the .deb's name, fields and contents,
# extracts it into a scratch root with dpkg -x and runs the extracted
# `kt750 --version` from there.
# Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
BUILD="$1"
VERSION="$2"
ARCH="$(dpkg --print-architecture)"
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$BUILD/CPackConfig.cmake" -B "$SCRATCH/out" >"$SCRATCH/cpack.log" 2>&1 ||
  { cat "$SCRATCH/cpack.log" >&2; fail "cpack failed"; }
DEB="$SCRATCH/out/kt750-tool_${VERSION}_${ARCH}.deb"
[ -f "$DEB" ] || { ls -l "$SCRATCH/out" >&2; fail "no $DEB"; }

[ "$(dpkg-deb -f "$DEB" Package)" = kt750-tool ] || fail "package name"
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "version"
DEPENDS="$(dpkg-deb -f "$DEB" Depends)"
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqt6sql6 qt6-qpa-plugins libqt6sql6-sqlite; do
  [[ "$DEPENDS" == *"$dep"* ]] || fail "Depends lacks $dep: $DEPENDS"
done

ROOT="$SCRATCH/root"
dpkg -x "$DEB" "$ROOT"
for f in usr/bin/kt750 usr/bin/kt750-tool usr/bin/kt750-sim \
         usr/share/applications/kt750-tool.desktop \
         usr/share/icons/hicolor/scalable/apps/kt750-tool.svg \
         usr/share/man/man1/kt750.1.gz; do
  [ -e "$ROOT/$f" ] || fail "missing /$f"
done
grep -q '^Exec=kt750-tool' "$ROOT/usr/share/applications/kt750-tool.desktop" || fail "desktop entry"
gzip -t "$ROOT/usr/share/man/man1/kt750.1.gz" || fail "man page"

OUT="$(cd "$SCRATCH" && "$ROOT/usr/bin/kt750" --version)" || fail "kt750 --version exited $?"
[ "$OUT" = "kt750 $VERSION" ] || fail "kt750 --version printed '$OUT'"
echo "ok: $(basename "$DEB"): $OUT"
