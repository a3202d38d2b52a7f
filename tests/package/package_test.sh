#!/usr/bin/env bash
# Packages the build (cpack), checks the .deb's name, fields and contents,
# runs Debian's package checker lintian on it (any error or warning fails),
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

command -v lintian >/dev/null ||
  fail "lintian is not installed: source scripts/common.sh; install_packages \"\${PACKAGE_TEST_PACKAGES[@]}\""

cpack --config "$BUILD/CPackConfig.cmake" -B "$SCRATCH/out" >"$SCRATCH/cpack.log" 2>&1 ||
  { cat "$SCRATCH/cpack.log" >&2; fail "cpack failed"; }
DEB="$SCRATCH/out/kt750-tool_${VERSION}_${ARCH}.deb"
[ -f "$DEB" ] || { ls -l "$SCRATCH/out" >&2; fail "no $DEB"; }

[ "$(dpkg-deb -f "$DEB" Package)" = kt750-tool ] || fail "package name"
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "version"
DEPENDS="$(dpkg-deb -f "$DEB" Depends)"
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqt6sql6 qt6-qpa-plugins libqt6sql6-sqlite fonts-liberation; do
  [[ "$DEPENDS" == *"$dep"* ]] || fail "Depends lacks $dep: $DEPENDS"
done

# Debian's checker: no error (E:) and no warning (W:); notes (I:, P:) pass.
status=0
lintian --no-cfg "$DEB" >"$SCRATCH/lintian.log" 2>&1 || status=$?
if grep -E '^[EW]: ' "$SCRATCH/lintian.log" >&2; then fail "lintian reports errors or warnings"; fi
[ $status -eq 0 ] || { cat "$SCRATCH/lintian.log" >&2; fail "lintian exited $status"; }

ROOT="$SCRATCH/root"
dpkg -x "$DEB" "$ROOT"
DOC=usr/share/doc/kt750-tool
for f in usr/bin/kt750 usr/bin/kt750-tool usr/bin/kt750-sim \
         usr/share/applications/kt750-tool.desktop \
         usr/share/icons/hicolor/scalable/apps/kt750-tool.svg \
         usr/share/man/man1/kt750.1.gz usr/share/man/man1/kt750-tool.1.gz usr/share/man/man1/kt750-sim.1.gz \
         $DOC/copyright $DOC/changelog.gz; do
  [ -e "$ROOT/$f" ] || fail "missing /$f"
done
grep -q '^Exec=kt750-tool' "$ROOT/usr/share/applications/kt750-tool.desktop" || fail "desktop entry"
# The changelog's newest entry is this version: one version for the package,
# its changelog and --version.
FIRST="$(gzip -dc "$ROOT/$DOC/changelog.gz" | head -n 1)"
[[ "$FIRST" == "kt750-tool ($VERSION) "* ]] || fail "changelog starts '$FIRST'"

# A version without release notes stops the changelog (and so the build).
SRC="$(cd "$(dirname "$0")/../.." && pwd)"
if "$SRC/packaging/changelog.sh" "$SRC/docs/release-notes.md" kt750-tool "$VERSION.1" "A <a@b.example>" \
     >/dev/null 2>&1; then
  fail "changelog.sh accepted a version that has no release notes"
fi

OUT="$(cd "$SCRATCH" && "$ROOT/usr/bin/kt750" --version)" || fail "kt750 --version exited $?"
[ "$(head -n 1 <<<"$OUT")" = "kt750 (kt750-tool) $VERSION" ] || fail "kt750 --version printed '$OUT'"
echo "ok: $(basename "$DEB"), $(dpkg-deb -f "$DEB" Installed-Size) KiB installed: $(head -n 1 <<<"$OUT")"
