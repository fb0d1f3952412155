# Shared by the scripts: makes sure the Debian packages they need are there.
# As root, missing packages are installed with apt-get; otherwise the script
# prints the apt-get line to run and stops.
require_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" = 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  else
    echo "Missing Debian packages. Install them with:"
    echo "  sudo apt-get install ${missing[*]}"
    exit 1
  fi
}

BUILD_PACKAGES=(cmake ninja-build g++ libncurses-dev)
# The benchmark tosses its packets with crashmail too, as the import's yardstick.
BENCH_PACKAGES=(crashmail)
# The Debian set-up test runs binkd beside crashmail and FBB in a network
# namespace of its own (ip brings up its loopback).
TEST_PACKAGES=(libgtest-dev libgmock-dev tmux crashmail binkd fbb iproute2 man-db groff-base)
# The fuzz targets need a clang whose standard library support has
# std::source_location (clang 16), its libFuzzer and sanitizer runtimes, and
# its symbolizer for readable reports.
FUZZ_PACKAGES=(clang-16 libclang-rt-16-dev llvm-16)
FUZZ_CC=clang-16
FUZZ_CXX=clang++-16
# scripts/package: CPack's dependencies need dpkg-shlibdeps (dpkg-dev); the
# package is checked with lintian, the units with systemd-analyze.
PACKAGE_PACKAGES=(dpkg-dev lintian systemd)
