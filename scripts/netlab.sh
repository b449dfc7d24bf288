#!/usr/bin/env bash
# A lab of network namespaces whose packets pass through netimpair, a forwarder that loses, duplicates, reorders,
# delays and damages them (the stand-in for netem on kernels without queueing disciplines).
#
#   netlab.sh up N [--loss P] [--duplicate P] [--reorder P] [--reorder-hold-ms MS] [--delay-ms MS] [--seed S]
#                  [--corrupt P] [--corrupt-offset N] [--corrupt-cut P] [--corrupt-from ADDRESS[/BITS]]
#   netlab.sh exec I CMD...    runs CMD in namespace I (0..N-1)
#   netlab.sh down             removes the lab: forwarder, namespaces, state (idempotent, also after a crash)
#
# Namespace I is named PREFIX+I and has lo up and 10.77.0.(I+1)/24 on a TUN device of the same name, which
# leads to the forwarder. PREFIX is $KV_NETLAB_PREFIX (default kvnet); labs with different prefixes run side
# by side. $NETIMPAIR names the forwarder (default: build/default/tools/netimpair/netimpair). The options of `up`
# go to it (P in percent); `up` prints the forwarder's pid, `down` its counts.
# Exit 77: this machine cannot host a lab (not root, no ip, no TUN devices or namespaces); 2: bad arguments.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
prefix="${KV_NETLAB_PREFIX:-kvnet}"
netimpair="${NETIMPAIR:-$root/build/default/tools/netimpair/netimpair}"
state="/run/netlab.$prefix"
# shellcheck source-path=SCRIPTDIR source=lib/process.sh
. "$root/scripts/lib/process.sh"

usage() {
  echo "netlab: $1" >&2
  echo "usage: netlab.sh up N [netimpair options] | exec I CMD... | down" >&2
  exit 2
}

skip() {
  echo "netlab: skipped: $1" >&2
  exit 77
}

# Names stay within the 15 bytes of a device name once the index is added.
[[ "$prefix" =~ ^[A-Za-z][A-Za-z0-9_]{0,12}$ ]] || usage "KV_NETLAB_PREFIX must be 1-13 letters, digits or _"

need_machine() {
  [ "$(id -u)" -eq 0 ] || skip "needs root (namespaces and TUN devices)"
  command -v ip >/dev/null || skip "no ip command (iproute2)"
  [ -c /dev/net/tun ] || skip "no /dev/net/tun"
}

# The forwarder's pid until it has ended. `up` notes its pid and start time in the lab's own state as it
# starts it, so a pid reused by another process does not count. Not by the forwarder's pid file: it removes
# that file as it begins to exit, while it still holds its devices. Only a zombie or no process has ended.
forwarder_pid() {
  local pid started
  { read -r pid started <"$state/forwarder"; } 2>/dev/null || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  ! ended "$pid" || return 1
  [ "$(start_time "$pid")" = "$started" ] || return 1
  echo "$pid"
}

do_down() {
  [ -d "$state" ] || return 0
  local pid
  if pid="$(forwarder_pid)"; then
    kill -TERM "$pid" 2>/dev/null || true
    # Its devices close only as it ends, which a busy machine may take a while over.
    local deadline=$((SECONDS + 5))
    while forwarder_pid >/dev/null; do
      [ "$SECONDS" -lt "$deadline" ] || kill -KILL "$pid" 2>/dev/null || true
      sleep 0.05
    done
  fi
  [ -s "$state/log" ] && cat "$state/log" >&2
  # Namespaces are listed before they are made, so a lab cut short is removed whole.
  if [ -f "$state/namespaces" ]; then
    while read -r ns; do
      if [ -n "$ns" ]; then ip netns del "$ns" 2>/dev/null || true; fi
    done <"$state/namespaces"
  fi
  rm -rf "$state"
}

do_up() {
  local n="${1:-}"
  [[ "$n" =~ ^[1-9][0-9]?$ ]] || usage "up needs a count of namespaces (1-99)"
  shift
  need_machine
  [ -x "$netimpair" ] || { echo "netlab: no forwarder at $netimpair (build it, or set NETIMPAIR)" >&2; exit 1; }
  if forwarder_pid >/dev/null; then
    echo "netlab: lab $prefix is up; run down first" >&2
    exit 1
  fi
  do_down 2>/dev/null # what a crash left behind
  local error
  if ! error="$(ip tuntap add dev "${prefix}p" mode tun 2>&1)"; then skip "cannot make TUN devices: $error"; fi
  ip link del dev "${prefix}p"
  mkdir -p "$state"
  trap 'rc=$?; [ $rc -eq 0 ] || do_down 2>/dev/null; exit $rc' EXIT
  trap 'exit 130' INT TERM

  local devices=() i
  for ((i = 0; i < n; i++)); do devices+=(--dev "$prefix$i=10.77.0.$((i + 1))"); done
  "$netimpair" "${devices[@]}" "$@" --pid-file "$state/pid" </dev/null >"$state/log" 2>&1 &
  local launched=$!
  echo "$launched $(start_time "$launched")" >"$state/forwarder"
  # Its pid file tells that its devices are up.
  if ! await_ready "$launched" 60 test -s "$state/pid"; then
    echo "netlab: the forwarder did not start: $not_ready; its log:" >&2
    cat "$state/log" >&2
    exit "${exit_status:-1}"
  fi

  for ((i = 0; i < n; i++)); do
    local ns="$prefix$i"
    echo "$ns" >>"$state/namespaces"
    if ! ip netns add "$ns" 2>"$state/error"; then
      [ "$i" -eq 0 ] && skip "cannot make network namespaces: $(cat "$state/error")"
      cat "$state/error" >&2
      exit 1
    fi
    ip link set dev "$ns" netns "$ns"
    ip -n "$ns" link set lo up
    # The kernel's own IPv6 chatter would only show up in the forwarder's unroutable count.
    ip netns exec "$ns" sh -c "echo 1 >/proc/sys/net/ipv6/conf/$ns/disable_ipv6" 2>/dev/null || true
    ip -n "$ns" addr add "10.77.0.$((i + 1))/24" dev "$ns"
    ip -n "$ns" link set dev "$ns" mtu 1500 up
  done
  echo "netlab: up ${prefix}0..$prefix$((n - 1)), netimpair pid $launched" >&2
}

case "${1:-}" in
  up)
    shift
    do_up "$@"
    ;;
  down)
    [ $# -eq 1 ] || usage "down takes no arguments"
    if [ -d "$state" ]; then need_machine; fi
    do_down
    ;;
  exec)
    [ $# -ge 3 ] || usage "exec needs a namespace index and a command"
    [[ "$2" =~ ^[0-9]{1,2}$ ]] || usage "bad namespace index $2"
    ns="$prefix$2"
    shift 2
    need_machine
    [ -e "/run/netns/$ns" ] || { echo "netlab: no namespace $ns (is the lab up?)" >&2; exit 1; }
    exec ip netns exec "$ns" "$@"
    ;;
  *)
    usage "unknown command '${1:-}'"
    ;;
esac
