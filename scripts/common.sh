# Shared by scripts/run and scripts/test: install what is missing, then build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

PACKAGES=(cmake ninja-build g++ ccache pkg-config
  qt6-base-dev qt6-serialport-dev qt6-charts-dev libgl-dev
  libfontconfig-dev  # the font configuration, loaded on a thread at the tool's start
  libqt6sql6-sqlite  # the plant archive's database driver (Qt SQL itself is in qt6-base-dev)
  libgtest-dev libgmock-dev xvfb xauth
  fonts-liberation  # metric-compatible Arial for the trigger lock headings
  poppler-utils qpdf  # pdftotext, pdfinfo, pdffonts, pdftoppm, qpdf --check: the service report's tests
  dpkg-dev  # dpkg-shlibdeps: the Debian package's library dependencies
  help2man  # the man pages, made from each program's --help
  clang-14 libclang-rt-14-dev)  # the fuzz targets (libFuzzer, sanitizers): one clang version with its runtime
# Only the package test needs these: `install_packages "${PACKAGE_TEST_PACKAGES[@]}"`.
PACKAGE_TEST_PACKAGES=(lintian)  # Debian's package checker

# Runs apt-get as root. Another package manager (unattended upgrades, a
# second install) may hold the lock: wait for it, up to KT750_APT_WAIT
# seconds (five minutes), instead of failing at once with "Could not get lock".
apt_get() {
  local SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  local deadline=$((SECONDS + ${KT750_APT_WAIT:-300})) out
  while true; do
    if out=$($SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=10 "$@" 2>&1); then
      [ -n "$out" ] && printf '%s\n' "$out"
      return 0
    fi
    if grep -qE "Could not get lock|Unable to lock|Unable to acquire" <<<"$out" && [ $SECONDS -lt $deadline ]; then
      echo "Waiting for another package manager to finish..." >&2
      sleep 5
      continue
    fi
    printf '%s\n' "$out" >&2
    return 1
  done
}

# install_packages [EXTRA_PACKAGE...]: PACKAGES and the extra ones.
install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt_get update -qq
    apt_get install -y -qq "${missing[@]}"
  fi
}

# build DIR [cmake options...]
build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
  cmake --build "$ROOT/$dir" -j2
}
