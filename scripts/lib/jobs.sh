# shellcheck shell=bash
# How many jobs a script's build (and test run) may start (sourced by the scripts; bash).

# build_jobs WHO: KV_JOBS, else every processor; a KV_JOBS that is no count stops the script (exit 2), said as WHO.
build_jobs() {
  local who=$1 jobs="${KV_JOBS:-$(nproc)}"
  if ! [[ "$jobs" =~ ^[1-9][0-9]{0,3}$ ]]; then
    echo "$who: KV_JOBS must be a count of jobs (1 or more), got '$jobs'" >&2
    exit 2
  fi
  echo "$jobs"
}
