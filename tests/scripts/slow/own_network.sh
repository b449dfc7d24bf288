# shellcheck shell=bash
# Runs COMMAND in a network namespace that the caller made for it (unshare -n, with -m for --unanswered-names),
# its loopback up. Then prints "status: N", COMMAND's exit status, and "left: PID COMMAND LINE" for each process
# still in the namespace.
#   unshare -m -n bash own_network.sh [--lan] [--hold tcp|udp ADDRESS PORT] [--unanswered-names DIR] COMMAND...
# --lan: a LAN address with a default route to nothing, as a machine on a LAN has.
# --hold: another program holds that port while COMMAND runs, so a service wanting it cannot start.
# --unanswered-names: as on a machine whose /etc/hosts has no name for ::1 and whose name server never answers:
# every name look-up waits out the resolver's longest time-outs, minutes (files written to DIR; the name server
# is a socket here that takes every query and answers none).
set -eu
hold=()
lan=0
while [ $# -gt 0 ]; do
  case "$1" in
    --lan)
      lan=1
      shift
      ;;
    --hold)
      hold+=("$2" "$3" "$4")
      shift 4
      ;;
    --unanswered-names)
      grep -v '::1' /etc/hosts >"$2/hosts" || true
      printf 'nameserver 127.0.0.53\noptions timeout:30 attempts:5\n' >"$2/resolv.conf"
      mount --bind "$2/hosts" /etc/hosts
      mount --bind "$2/resolv.conf" /etc/resolv.conf
      hold+=(udp 127.0.0.53 53)
      shift 2
      ;;
    *) break ;;
  esac
done
ip link set lo up
if [ "$lan" = 1 ]; then
  ip link add kvlan0 type veth peer name kvlan1
  ip addr add 10.99.0.1/24 dev kvlan0
  ip link set kvlan0 up
  ip link set kvlan1 up
  ip route add default via 10.99.0.2
fi

if [ ${#hold[@]} -gt 0 ]; then
  # The holder ends when this shell does (its standard input closes), whatever becomes of the test.
  coproc holder {
    exec /usr/bin/python3 -c '
import socket, sys
held = []
args = sys.argv[1:]
for kind, address, port in zip(args[0::3], args[1::3], args[2::3]):
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    s = socket.socket(family, socket.SOCK_STREAM if kind == "tcp" else socket.SOCK_DGRAM)
    s.bind((address, int(port)))
    if kind == "tcp":
        s.listen()
    held.append(s)
print("held", flush=True)
sys.stdin.read()' "${hold[@]}"
  }
  read -r _ <&"${holder[0]}"
fi

status=0
"$@" || status=$?
echo "status: $status"

if [ ${#hold[@]} -gt 0 ]; then
  pid="${holder_PID:-}" # set by coproc
  if [ -n "$pid" ]; then
    kill "$pid"
    wait "$pid" || true
  fi
fi
# Builtins only: a program started to look would count itself. What is found is told, then ended: the test
# leaves nothing behind even where the script it tests does.
left=()
for p in /proc/[0-9]*; do
  if [ "$p" != "/proc/$$" ] && [ "$p/ns/net" -ef "/proc/$$/ns/net" ]; then
    left+=("${p#/proc/}")
    echo "left: ${p#/proc/} $(tr '\0' ' ' <"$p/cmdline" 2>/dev/null)"
  fi
done
if [ ${#left[@]} -gt 0 ]; then kill -KILL "${left[@]}" 2>/dev/null || true; fi
