# Sourced by the set-up scripts: one line per step on the terminal, the
# tools' own output in a log, shown only when the step fails.
#   kv_step LOG "what is done…" command [args...]
kv_step() {
  local log=$1 what=$2
  shift 2
  mkdir -p "$(dirname "$log")"
  echo "$what"
  if ! "$@" >>"$log" 2>&1; then
    echo "failed: ${what%…} (the whole output is in $log; its last lines:)" >&2
    tail -n 60 "$log" >&2
    return 1
  fi
}
