#!/usr/bin/env bash
# A stand-in of netimpair for netlab.sh's tests that ends slowly: it makes its TUN devices and writes its pid
# file, and on SIGTERM removes the pid file first, then lingers a second before it ends, as a forwarder closing
# its devices on a busy machine may. Takes netimpair's --dev NAME=ADDRESS and --pid-file; ignores the rest.
set -eu
devices=()
pid_file=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dev) devices+=("${2%%=*}") && shift 2 ;;
    --pid-file) pid_file="$2" && shift 2 ;;
    *) shift ;;
  esac
done
for device in "${devices[@]}"; do ip tuntap add dev "$device" mode tun; done
# shellcheck disable=SC2064 # the file's name is fixed now
trap "rm -f '$pid_file'; sleep 1; exit 0" TERM
echo $$ >"$pid_file"
while :; do sleep 0.1; done
