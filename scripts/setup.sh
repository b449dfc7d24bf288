#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the tools and the benchmarks need.
# Idempotent: does nothing (and prints nothing) when everything is already there.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev
  # engine and game libraries
  libsdl2-dev libpng-dev libfreetype-dev libvorbis-dev zlib1g-dev libminizip-dev
  librapidxml-dev libmsgpack-cxx-dev liblua5.1-0-dev libboost-dev
  libcurl4-openssl-dev libminiupnpc-dev openssl
  libsodium-dev  # the keyed hash of every network datagram
  # tools that generate fixtures and the sample data set
  python3 python3-pil python3-msgpack python3-numpy fonts-ipafont-gothic
  zip  # Info-ZIP: update archives for the updater tests
  vorbis-tools  # oggenc/oggdec: Ogg sound fixtures and their reference decoding
  # headless display for the real-window test; the fonts the system message box draws with (Japanese glyphs
  # too) and xwininfo, which sees the box come up
  xvfb xauth xfonts-base xfonts-unifont x11-utils
  # network play: test hosts in namespaces (iproute2; also the labs of scripts/netlab.sh), loss and duplication
  # by nftables rules, the reference library of the benchmark
  iproute2 nftables libenet-dev
  # the NAT lab (scripts/natlab.sh) and the loopback services (scripts/netservices.sh): classic STUN server and
  # client, a UPnP gateway and a UPnP client
  stun-server stun-client miniupnpd-nftables miniupnpc
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Another install (an unattended upgrade, a second terminal) may hold the package locks: wait for it, saying
# for whom, instead of failing at once. The lock files, the longest wait and the service policy's path can be
# pointed elsewhere, so that a test can stand in for the holder.
LOCKS=${KV_PACKAGE_LOCKS:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock}
LOCK_TIMEOUT=${KV_PACKAGE_LOCK_TIMEOUT:-1800}

# shellcheck source-path=SCRIPTDIR source=lib/locks.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/locks.sh"

wait_for_package_locks() {
  local waited=0 said="" lock pid holder
  while :; do
    pid=""
    for lock in $LOCKS; do
      pid=$(lock_holder "$lock")
      [ -n "$pid" ] && break
    done
    [ -z "$pid" ] && break
    if [ "$said" != "$lock $pid" ]; then
      holder=$(describe_process "$pid")
      echo "setup: waiting for the package lock $lock, held by $holder (up to ${LOCK_TIMEOUT}s)"
      said="$lock $pid"
    fi
    if [ "$waited" -ge "$LOCK_TIMEOUT" ]; then
      echo "setup: the package lock $lock is still held after ${LOCK_TIMEOUT}s; run setup again once it is free" >&2
      exit 1
    fi
    sleep 1
    waited=$((waited + 1))
  done
  if [ -n "$said" ]; then echo "setup: the package lock is free, going on"; fi
}

echo "setup: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# Daemons among the packages (stund, miniupnpd) are for the labs alone: their install starts no service. Where
# the system has no policy of its own, one that refuses every start holds for the install.
policy=${KV_POLICY_RC_D:-/usr/sbin/policy-rc.d}
if [ ! -e "$policy" ]; then
  trap '$SUDO rm -f "$policy"' EXIT
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
fi
# apt waits too, for a holder that comes between the check and its own start.
wait_for_package_locks
$SUDO apt-get update -qq -o DPkg::Lock::Timeout="$LOCK_TIMEOUT"
wait_for_package_locks
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout="$LOCK_TIMEOUT" \
  -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}" >/dev/null
