#!/usr/bin/env bash
# An all-local internet in network namespaces for the network game's NAT checks, lobby and hole punching:
# the outside services on one network, and clients behind NAT routers of the classic kinds.
#
#   natlab.sh up [--nat KIND]... [--upnp I]... [--upnp-secure I]... [--hairpin]
#   natlab.sh exec NAME CMD...   runs CMD in a namespace of the lab (NAME: w, rI, cI or the full name)
#   natlab.sh addr NAME          prints an address of the lab (below)
#   natlab.sh status             prints the lab's layout and which of its services run
#   natlab.sh down               removes the lab: processes, namespaces, state (idempotent, also after a crash)
#
# Namespaces (PREFIX is $KV_NATLAB_PREFIX, default kvnat; labs with other prefixes, and the labs of
# netlab.sh, run side by side):
#   PREFIXw   the internet: bridge br0 with the servers' 203.0.113.1, .2 and .3, and 11.78.0.1 (the gateway
#             of the public addresses), and the services:
#             classic STUN (stund) on 203.0.113.1:3478, alternate address 203.0.113.2 and port 3479;
#             the lobby stand-in (HTTP) on 203.0.113.1:10180; the rendezvous stand-in (UDP) on 203.0.113.1:10101;
#             the check stand-in (HTTP) on 203.0.113.3:10181, a host of its own as in the real world: its port
#             check must not pass a restricted router just because the game has talked to the STUN host
#   PREFIXrI  the router of client I (not for KIND none): wan 11.78.0.(100+I), lan 192.168.(100+I).1
#   PREFIXcI  client I: 192.168.(100+I).2 behind its router, or 11.78.0.(100+I) on the bridge (none)
# The public addresses are ordinary ones because miniupnpd refuses to map ports on a router whose address is
# reserved (documentation, private or shared ranges); no packet ever leaves the lab's namespaces.
# One --nat per client, I counting from 0 in the order given (default: one client, port-restricted). KIND:
#   none             no NAT: the client has a public address
#   full-cone        one mapping per inside port (the port kept), anyone outside may send to it
#   restricted       the same mapping; inbound only from addresses the mapping has sent to (any port)
#   port-restricted  the same mapping; inbound only from the address and port it has sent to
#   symmetric        a new random port for each destination; inbound only as replies
# --upnp I runs a UPnP gateway (miniupnpd) on router I, on its lan address port 5000; --upnp-secure I runs one
# that lets a client map ports to itself only. --hairpin makes full-cone and restricted routers pass a datagram
# that a client sends to its own public mapping back in to it.
#
# addr NAMEs: server (203.0.113.1), server2 (203.0.113.2), server3 (203.0.113.3); stun, lobby, check, rendezvous
# (as host:port); cI (client I's own address), pI (its public address), gI (its gateway: router I's lan address).
# Exit 77: this machine cannot host a lab (not root, no ip, nft or stund, no namespaces); 2: bad arguments.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
prefix="${KV_NATLAB_PREFIX:-kvnat}"
state="/run/natlab.$prefix"
python=/usr/bin/python3
[ -x "$python" ] || python="$(command -v python3 || echo python3)"
# shellcheck source-path=SCRIPTDIR source=lib/process.sh
. "$root/scripts/lib/process.sh"

readonly server=203.0.113.1 server2=203.0.113.2 server3=203.0.113.3 public_gateway=11.78.0.1
readonly stun_port=3478 lobby_port=10180 check_port=10181 rendezvous_port=10101 upnp_port=5000
readonly max_clients=16

usage() {
  echo "natlab: $1" >&2
  echo "usage: natlab.sh up [--nat KIND]... [--upnp I]... [--upnp-secure I]... [--hairpin] | exec NAME CMD... |" \
    "addr NAME | status | down" >&2
  exit 2
}

skip() {
  echo "natlab: skipped: $1" >&2
  exit 77
}

# The prefix and a suffix of up to 3 bytes make every namespace name.
[[ "$prefix" =~ ^[A-Za-z][A-Za-z0-9_]{0,11}$ ]] || usage "KV_NATLAB_PREFIX must be 1-12 letters, digits or _"

need_machine() {
  [ "$(id -u)" -eq 0 ] || skip "needs root (namespaces and nftables)"
  command -v ip >/dev/null || skip "no ip command (iproute2)"
  command -v nft >/dev/null || skip "no nft command (nftables)"
  [ -x /usr/sbin/stund ] || skip "no /usr/sbin/stund (stun-server; scripts/setup.sh installs it)"
}

public_addr() { echo "11.78.0.$((100 + $1))"; }
lan_addr() { echo "192.168.$((100 + $1)).$2"; }

# The kind of client I, from the lab's state.
kind_of() { sed -n "$(($1 + 1))p" "$state/kinds" 2>/dev/null; }

client_addr() {
  local kind
  kind="$(kind_of "$1")"
  [ -n "$kind" ] || return 1
  if [ "$kind" = none ]; then public_addr "$1"; else lan_addr "$1" 2; fi
}

# Every namespace of this lab: those listed in its state (listed before they are made, so a lab cut short is
# found whole), and any left by a lab whose state is gone.
lab_namespaces() {
  {
    cat "$state/namespaces" 2>/dev/null || true
    ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^${prefix}(w|[rc][0-9]{1,2})\$" || true
  } | awk 'NF && !seen[$0]++'
}

do_down() {
  local namespaces ns pids pid i
  namespaces="$(lab_namespaces)"
  [ -n "$namespaces" ] || [ -d "$state" ] || return 0
  # Every process of the lab lives in one of its namespaces: the services, and whatever ran there by exec.
  for i in $(seq 30); do
    pids=""
    for ns in $namespaces; do pids+=" $(ip netns pids "$ns" 2>/dev/null | tr '\n' ' ')"; done
    [ -n "${pids// /}" ] || break
    for pid in $pids; do
      if [ "$i" -lt 20 ]; then kill -TERM "$pid" 2>/dev/null || true; else kill -KILL "$pid" 2>/dev/null || true; fi
    done
    sleep 0.1
  done
  for ns in $namespaces; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "$state"
}

add_namespace() {
  local ns="$1"
  echo "$ns" >>"$state/namespaces"
  if ! ip netns add "$ns" 2>"$state/error"; then
    [ "$ns" = "${prefix}w" ] && skip "cannot make network namespaces: $(cat "$state/error")"
    cat "$state/error" >&2
    exit 1
  fi
  ip -n "$ns" link set lo up
  # Nothing here speaks IPv6; its address setup would only add noise and delays.
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 \
    2>/dev/null || true
}

# Runs a service in a namespace, its output in the lab's log folder; remembers its pid.
start_service() {
  local name="$1" ns="$2"
  shift 2
  ip netns exec "$ns" "$@" </dev/null >"$state/$name.log" 2>&1 &
  echo "$name $!" >>"$state/pids"
}

service_pid() { awk -v n="$1" '$1 == n {print $2}' "$state/pids" 2>/dev/null; }

# Waits until CHECK succeeds, as long as the service runs (it may wait on a busy machine); else says why, with
# its log, and fails.
await_service() {
  local name="$1"
  shift
  await_ready "$(service_pid "$name")" 60 "$@" && return 0
  echo "natlab: $name did not start: $not_ready; its log:" >&2
  cat "$state/$name.log" >&2
  exit 1
}

udp_bound() { ip netns exec "${prefix}w" ss -Hlun "src $1 and sport = :$2" 2>/dev/null | grep -q .; }

start_stand_in() {
  local name="$1" address="$2" port="$3" script="$root/tools/netlab/$1_server.py"
  if [ ! -f "$script" ]; then
    echo "natlab: warning: no $script: the $name service is left out" >&2
    return 0
  fi
  start_service "$name" "${prefix}w" "$python" "$script" --bind "$address" --port "$port" \
    --port-file "$state/$name.port"
  await_service "$name" test -s "$state/$name.port"
}

# The NAT of router I, as one nftables table of the router's own namespace.
nat_rules() {
  local i="$1" kind="$2" hairpin="$3" client wan
  client="$(lan_addr "$i" 2)"
  wan="$(public_addr "$i")"
  echo "table ip natlab {"
  if [ "$kind" = restricted ]; then
    # The remote addresses each mapped port has sent to, as the kernel sees them after the source NAT.
    echo "  set contacted { type inet_service . ipv4_addr; flags dynamic, timeout; timeout 10m; }"
    echo "  chain track {"
    echo "    type filter hook postrouting priority 300; policy accept;"
    echo "    oifname \"wan\" meta l4proto udp update @contacted { udp sport . ip daddr }"
    echo "  }"
  fi
  # What comes in for the router itself is dropped unseen: an entry that the kernel kept of it would take the
  # public port of the client's later datagram to that sender, which would then leave from another port.
  echo "  chain input {"
  echo "    type filter hook input priority filter; policy accept;"
  echo "    iifname \"wan\" meta l4proto udp ct state new drop"
  echo "  }"
  # After miniupnpd's chain (dstnat, -100): the first chain that translates a connection decides it, so a UPnP
  # mapping to another inside port wins over the full-cone rule.
  echo "  chain prerouting {"
  echo "    type nat hook prerouting priority -90; policy accept;"
  case "$kind" in
    full-cone) echo "    iifname \"wan\" meta l4proto udp dnat to $client" ;;
    restricted) echo "    iifname \"wan\" udp dport . ip saddr @contacted dnat to $client" ;;
  esac
  if [ "$hairpin" = 1 ] && [[ "$kind" = full-cone || "$kind" = restricted ]]; then
    echo "    iifname \"lan\" ip daddr $wan meta l4proto udp dnat to $client"
  fi
  echo "  }"
  echo "  chain postrouting {"
  echo "    type nat hook postrouting priority srcnat; policy accept;"
  if [ "$kind" = symmetric ]; then
    echo "    oifname \"wan\" masquerade random"
  else
    echo "    oifname \"wan\" masquerade"
  fi
  if [ "$hairpin" = 1 ] && [[ "$kind" = full-cone || "$kind" = restricted ]]; then
    # Back in from the public mapping, so the client sees its own public address as the sender.
    echo "    oifname \"lan\" ip saddr $client ct status dnat snat to $wan"
  fi
  echo "  }"
  echo "}"
}

# The chains miniupnpd fills (its defaults renamed into a table of their own).
upnp_tables() {
  cat <<'EOF'
table inet miniupnpd {
  chain forward {
    type filter hook forward priority 0; policy accept;
    jump miniupnpd
  }
  chain miniupnpd {
  }
  chain prerouting {
    type nat hook prerouting priority dstnat; policy accept;
    jump prerouting_miniupnpd
  }
  chain postrouting {
    type nat hook postrouting priority srcnat; policy accept;
    jump postrouting_miniupnpd
  }
  chain prerouting_miniupnpd {
  }
  chain postrouting_miniupnpd {
  }
}
EOF
}

start_upnp() {
  local i="$1" secure="$2" router="${prefix}r$1" conf="$state/miniupnpd$1.conf"
  local uuid
  uuid="$(printf '%08x-0000-4000-8000-%012x' "$(cksum <<<"$prefix" | cut -d' ' -f1)" "$i")"
  cat >"$conf" <<EOF
ext_ifname=wan
listening_ip=lan
http_port=$upnp_port
enable_upnp=yes
enable_natpmp=no
secure_mode=$([ "$secure" = 1 ] && echo yes || echo no)
system_uptime=yes
notify_interval=30
clean_ruleset_interval=600
uuid=$uuid
lease_file=$state/miniupnpd$i.leases
upnp_table_name=miniupnpd
upnp_nat_table_name=miniupnpd
upnp_forward_chain=miniupnpd
upnp_nat_chain=prerouting_miniupnpd
upnp_nat_postrouting_chain=postrouting_miniupnpd
allow 1024-65535 192.168.0.0/16 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
EOF
  upnp_tables | ip netns exec "$router" nft -f -
  start_service "upnp$i" "$router" /usr/sbin/miniupnpd -f "$conf" -d -4 -P "$state/miniupnpd$i.pid"
  await_service "upnp$i" tcp_bound "$router" "$upnp_port"
}

tcp_bound() { ip netns exec "$1" ss -Hltn "sport = :$2" 2>/dev/null | grep -q .; }

do_up() {
  local kinds=() upnp=() hairpin=0 i
  while [ $# -gt 0 ]; do
    case "$1" in
      --nat)
        [ $# -ge 2 ] || usage "--nat needs a kind"
        case "$2" in
          none | full-cone | restricted | port-restricted | symmetric) kinds+=("$2") ;;
          *) usage "unknown NAT kind '$2'" ;;
        esac
        shift 2
        ;;
      --upnp | --upnp-secure)
        if [ $# -lt 2 ] || [[ ! "$2" =~ ^[0-9]{1,2}$ ]]; then usage "$1 needs a client index"; fi
        upnp+=("$((10#$2)):$([ "$1" = --upnp ] && echo 0 || echo 1)")
        shift 2
        ;;
      --hairpin)
        hairpin=1
        shift
        ;;
      *) usage "unknown option '$1'" ;;
    esac
  done
  [ ${#kinds[@]} -gt 0 ] || kinds=(port-restricted)
  [ ${#kinds[@]} -le $max_clients ] || usage "at most $max_clients clients"
  local seen=" "
  for i in "${upnp[@]}"; do
    i="${i%:*}"
    [ "$i" -lt ${#kinds[@]} ] || usage "--upnp $i: there is no client $i"
    [ "${kinds[$i]}" != none ] || usage "--upnp $i: client $i has no router"
    [[ "$seen" != *" $i "* ]] || usage "--upnp $i: one gateway per router"
    seen+="$i "
  done
  need_machine
  if [ -f "$state/up" ]; then
    echo "natlab: lab $prefix is up; run down first" >&2
    exit 1
  fi
  do_down 2>/dev/null # what a crash left behind
  mkdir -p "$state"
  chmod 700 "$state"
  : >"$state/pids"
  # shellcheck disable=SC2154 # rc is set by the trap itself
  trap 'rc=$?; [ $rc -eq 0 ] || do_down 2>/dev/null; exit $rc' EXIT
  trap 'exit 130' INT TERM
  printf '%s\n' "${kinds[@]}" >"$state/kinds"

  local wan="${prefix}w"
  add_namespace "$wan"
  ip -n "$wan" link add br0 type bridge
  ip -n "$wan" addr add "$server/24" dev br0
  ip -n "$wan" addr add "$server2/24" dev br0
  ip -n "$wan" addr add "$server3/24" dev br0
  ip -n "$wan" addr add "$public_gateway/24" dev br0
  ip -n "$wan" link set br0 up

  for ((i = 0; i < ${#kinds[@]}; i++)); do
    local client="${prefix}c$i" router="${prefix}r$i"
    add_namespace "$client"
    if [ "${kinds[$i]}" = none ]; then
      ip -n "$wan" link add "p$i" type veth peer name eth0 netns "$client"
      ip -n "$client" addr add "$(public_addr "$i")/24" dev eth0
      ip -n "$client" link set eth0 up
      # Programs ask the route to the internet for their own address; none goes beyond this network.
      ip -n "$client" route add default via "$public_gateway"
    else
      add_namespace "$router"
      ip -n "$wan" link add "p$i" type veth peer name wan netns "$router"
      ip -n "$router" link add lan type veth peer name eth0 netns "$client"
      ip -n "$router" addr add "$(public_addr "$i")/24" dev wan
      ip -n "$router" addr add "$(lan_addr "$i" 1)/24" dev lan
      ip -n "$router" link set wan up
      ip -n "$router" link set lan up
      ip -n "$router" route add default via "$public_gateway"
      ip netns exec "$router" sysctl -qw net.ipv4.ip_forward=1
      nat_rules "$i" "${kinds[$i]}" "$hairpin" | ip netns exec "$router" nft -f -
      ip -n "$client" addr add "$(lan_addr "$i" 2)/24" dev eth0
      ip -n "$client" link set eth0 up
      ip -n "$client" route add default via "$(lan_addr "$i" 1)"
    fi
    ip -n "$wan" link set "p$i" master br0 up
  done

  start_service stun "$wan" /usr/sbin/stund -h "$server" -a "$server2" -p "$stun_port" -o $((stun_port + 1))
  await_service stun udp_bound "$server2" $((stun_port + 1))
  start_stand_in lobby "$server" "$lobby_port"
  start_stand_in check "$server3" "$check_port"
  start_stand_in rendezvous "$server" "$rendezvous_port"
  for i in "${upnp[@]}"; do start_upnp "${i%:*}" "${i#*:}"; done
  touch "$state/up"
  print_status
}

print_status() {
  local i kind n line
  echo "natlab: lab $prefix, state in $state"
  echo "  internet ${prefix}w: servers $server, $server2, $server3; public gateway $public_gateway"
  echo "  stun $server:$stun_port (alternate $server2:$((stun_port + 1)))$(service_state stun)"
  echo "  lobby http://$server:$lobby_port$(service_state lobby)"
  echo "  check http://$server3:$check_port$(service_state check)"
  echo "  rendezvous $server:$rendezvous_port (udp)$(service_state rendezvous)"
  n="$(wc -l <"$state/kinds")"
  for ((i = 0; i < n; i++)); do
    kind="$(kind_of "$i")"
    if [ "$kind" = none ]; then
      line="  c$i none: ${prefix}c$i $(public_addr "$i")"
    else
      line="  c$i $kind: ${prefix}c$i $(lan_addr "$i" 2) behind ${prefix}r$i $(public_addr "$i")"
      if [ -n "$(service_pid "upnp$i")" ]; then
        line+=", upnp http://$(lan_addr "$i" 1):$upnp_port"
        ! grep -q '^secure_mode=yes' "$state/miniupnpd$i.conf" || line+=" (secure)"
        line+="$(service_state "upnp$i")"
      fi
    fi
    echo "$line"
  done
}

service_state() {
  local pid
  pid="$(service_pid "$1")"
  if [ -z "$pid" ]; then
    echo " (not started)"
  elif ended "$pid"; then
    echo " (ended: see $state/$1.log)"
  fi
}

need_lab() {
  [ -f "$state/up" ] || {
    echo "natlab: lab $prefix is not up" >&2
    exit 1
  }
}

client_index() {
  [[ "$1" =~ ^[cpg]([0-9]{1,2})$ ]] || return 1
  local i="$((10#${BASH_REMATCH[1]}))"
  [ -n "$(kind_of "$i")" ] || return 1
  echo "$i"
}

do_addr() {
  local name="$1" i
  need_lab
  case "$name" in
    server) echo "$server" ;;
    server2) echo "$server2" ;;
    server3) echo "$server3" ;;
    stun) echo "$server:$stun_port" ;;
    lobby) echo "$server:$lobby_port" ;;
    check) echo "$server3:$check_port" ;;
    rendezvous) echo "$server:$rendezvous_port" ;;
    *)
      i="$(client_index "$name")" || usage "no address named '$name'"
      case "$name" in
        c*) client_addr "$i" ;;
        p*) public_addr "$i" ;;
        g*)
          [ "$(kind_of "$i")" != none ] || usage "client $i has no gateway"
          lan_addr "$i" 1
          ;;
      esac
      ;;
  esac
}

case "${1:-}" in
  up)
    shift
    do_up "$@"
    ;;
  down)
    [ $# -eq 1 ] || usage "down takes no arguments"
    if [ -d "$state" ] || [ -n "$(lab_namespaces 2>/dev/null)" ]; then need_machine; fi
    do_down
    ;;
  exec)
    [ $# -ge 3 ] || usage "exec needs a namespace name and a command"
    case "$2" in
      "$prefix"*) ns="$2" ;;
      wan) ns="${prefix}w" ;;
      *) ns="$prefix$2" ;;
    esac
    [[ "$ns" =~ ^${prefix}(w|[rc][0-9]{1,2})$ ]] || usage "bad namespace name $2"
    shift 2
    need_machine
    [ -e "/run/netns/$ns" ] || {
      echo "natlab: no namespace $ns (is the lab up?)" >&2
      exit 1
    }
    exec ip netns exec "$ns" "$@"
    ;;
  addr)
    [ $# -eq 2 ] || usage "addr needs a name"
    do_addr "$2"
    ;;
  status)
    [ $# -eq 1 ] || usage "status takes no arguments"
    need_lab
    print_status
    ;;
  *)
    usage "unknown command '${1:-}'"
    ;;
esac
