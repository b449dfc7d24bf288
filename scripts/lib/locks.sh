# shellcheck shell=bash
# Locks that the scripts wait for, saying for whom (sourced by them; bash).

# The process that holds a lock on `file` (apt and dpkg take POSIX locks, flock(1) takes BSD ones; /proc/locks
# lists both, keyed by device and inode); nothing when it is free.
lock_holder() {
  local file=$1 dev ino key
  [ -e "$file" ] || return 0
  read -r dev ino < <(stat -L -c '%d %i' "$file") || return 0
  key=$(printf '%02x:%02x:%s' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) "$ino")
  awk -v key="$key" '$2 != "->" && $6 == key { print $5; exit }' /proc/locks
}

# "process PID (its command line)"; a holder in another PID namespace shows as 0 or as no process of ours.
describe_process() {
  local pid=$1 text="process $1"
  if [ "$pid" != 0 ] && [ -r "/proc/$pid/cmdline" ]; then
    text+=" ($(tr '\0' ' ' <"/proc/$pid/cmdline" | cut -c1-100 | sed 's/ *$//'))"
  fi
  echo "$text"
}

# The process that holds flock(1)'s lock on `file`. /proc/locks names the process that took it, which may be a
# flock(1) long gone; the lock belongs to the open file, whose fdinfo lists it in every process that has it.
flock_holder() {
  local file=$1 fd pid
  for fd in /proc/[0-9]*/fd/*; do
    [ "$fd" -ef "$file" ] || continue
    pid=${fd#/proc/}
    pid=${pid%%/*}
    if grep -q '^lock:' "/proc/$pid/fdinfo/${fd##*/}" 2>/dev/null; then
      echo "$pid"
      return 0
    fi
  done 2>/dev/null
  return 0
}

# A build folder has two locks. FOLDER.lock lets one script at a time build there (copies started together, a
# host and its joiners in separate terminals, would each start the same build and break each other's files);
# FOLDER.read.lock keeps a build out while another script's tests or programs read the folder (ctest reading the
# test lists while CMake rewrites them stops with no test run). Every script takes the first before the second,
# so nobody waits for the read lock while holding nothing: a hold turned from building to reading lets no build in.

# lock_build_folder WHO FOLDER [BUILD_FD READ_FD]: the folder for building, as WHO. Takes FOLDER.lock on BUILD_FD
# (default 9), then FOLDER.read.lock alone on READ_FD (default 8), first saying on standard error whom it waits
# for. The hold lasts until both descriptors close: give what outlives the build 8>&- 9>&-, and end the hold with
# unlock_build_folder (or read_build_folder) before starting anything that is no build.
lock_build_folder() {
  local who=$1 folder=$2 build_fd=${3:-9} read_fd=${4:-8} lock holder
  lock="$folder.lock"
  mkdir -p "$(dirname "$lock")"
  eval "exec $build_fd>>\"\$lock\""
  if ! flock -n "$build_fd"; then
    holder=$(flock_holder "$lock")
    echo "$who: another build holds $folder${holder:+ ($(describe_process "$holder"))}; waiting for it to end" >&2
    flock "$build_fd"
    echo "$who: $folder is free, going on" >&2
  fi
  lock="$folder.read.lock"
  eval "exec $read_fd>>\"\$lock\""
  flock -n "$read_fd" && return 0
  holder=$(flock_holder "$lock")
  echo "$who: $folder is being read${holder:+ by $(describe_process "$holder")}; waiting for it to end" >&2
  flock "$read_fd"
  echo "$who: $folder is free, going on" >&2
}

# read_build_folder [BUILD_FD READ_FD]: the hold of lock_build_folder turned into a reader's: other readers may
# come in, builds wait until READ_FD closes. Nobody else waits for the read lock while BUILD_FD is held, so
# nothing comes in between.
read_build_folder() {
  local build_fd=${1:-9} read_fd=${2:-8}
  flock -s "$read_fd"
  eval "exec $build_fd>&-"
}

# unlock_build_folder [BUILD_FD READ_FD]: ends the hold.
unlock_build_folder() {
  eval "exec ${1:-9}>&- ${2:-8}>&-"
}
