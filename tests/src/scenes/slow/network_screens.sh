# The network screens' run in a network namespace of its own (unshare -n): its loopback has the fixed ports of
# the local services free, and a LAN address with a default route, as a machine on a LAN has. Starts the
# services (scripts/netservices.sh, their files under $XDG_RUNTIME_DIR), gives the lobby's next two room lists
# three rooms (the second behind a password), runs kovelin and stops the services again.
#   sh network_screens.sh SOURCE_DIR KOVELIN [kovelin's switches...]
set -eu
root="$1"
kovelin="$2"
shift 2
ip link set lo up
ip link add kvlan0 type veth peer name kvlan1
ip addr add 10.99.0.1/24 dev kvlan0
ip link set kvlan0 up
ip link set kvlan1 up
ip route add default via 10.99.0.2
# Set before the start: the services go down on every way out, a failed start or a signal included.
trap '"$root/scripts/netservices.sh" stop >/dev/null' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
"$root/scripts/netservices.sh" start >/dev/null
# Each room: id, password (1) or not, name, players, battle (1) or friendly, comment, NAT type, host's name,
# IPv6, and an empty line.
rooms='1\n0\nGreen room\n1\n0\nall welcome\n1\nmika\n0\n\n2\n1\nNight run\n2\n1\nfriends only\n2\ntoru\n0\n\n3\n0\nFar away\n3\n0\nslow link\n4\nren\n0\n\n'
hex="$(printf "$rooms" | od -An -tx1 | tr -d ' \n')"
for _ in 1 2; do
  /usr/bin/python3 -c "import sys, urllib.request
urllib.request.urlopen('http://127.0.0.1:10180/__script?page=get_room.php&body=' + sys.argv[1]).read()" "$hex"
done
"$kovelin" "$@"
