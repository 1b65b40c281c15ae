#!/usr/bin/env bash
# Runs a command on a desktop of its own, so that any number of such
# commands can run side by side sharing nothing:
# - an Xvfb display whose number the server picks itself (-displayfd), so
#   that two sessions started at the same moment never take one number,
#   reached only with the session's own cookie;
# - a D-Bus session bus of its own (dbus-run-session), on which the
#   accessibility bus, the keyring and the other on-demand services start;
# - HOME, the XDG folders (runtime, config, data, cache, state) and TMPDIR
#   of its own, where those services keep their sockets and files (the
#   accessibility bus's socket, the keyring's control socket and files, the
#   sound server's socket and cookie, Qt's settings).
# Everything is removed at the end; the command's exit status is returned.
#
#   desktop-session.sh [--screen WxHxD] [--keep-home] -- COMMAND [ARGS...]
#
# --screen: the display's screen (default 1280x1024x24); --keep-home: keep
# the caller's HOME and XDG folders (a command that reads what the user's
# own folders hold), with a private runtime folder all the same.
set -euo pipefail

screen="1280x1024x24"
keep_home=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --screen) screen="$2"; shift 2 ;;
    --keep-home) keep_home=1; shift ;;
    --) shift; break ;;
    *) echo "usage: $0 [--screen WxHxD] [--keep-home] -- COMMAND [ARGS...]" >&2; exit 2 ;;
  esac
done
if [[ $# -eq 0 ]]; then
  echo "usage: $0 [--screen WxHxD] [--keep-home] -- COMMAND [ARGS...]" >&2
  exit 2
fi

root="$(mktemp -d "${TMPDIR:-/tmp}/desktop-session.XXXXXX")"
xvfb=""
cleanup() {
  if [[ -n "${xvfb}" ]] && kill -0 "${xvfb}" 2>/dev/null; then
    kill -TERM "${xvfb}" 2>/dev/null || true
    wait "${xvfb}" 2>/dev/null || true
  fi
  rm -rf "${root}"
}
child=""
trap cleanup EXIT
# A stop (CTest's time-out, Ctrl+C) ends the command's session too.
trap '[[ -n "${child}" ]] && kill -TERM "${child}" 2>/dev/null; exit 143' TERM
trap '[[ -n "${child}" ]] && kill -INT "${child}" 2>/dev/null; exit 130' INT

mkdir -p "${root}"/{home,runtime,config,data,cache,state,tmp}
chmod 700 "${root}" "${root}/runtime"

# The server reads its cookies when it starts, whatever display they are
# filed under; the clients look theirs up by the display's number, which is
# known once the server has written it.
cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
export XAUTHORITY="${root}/Xauthority"
touch "${XAUTHORITY}"
xauth -q -f "${XAUTHORITY}" add ":0" MIT-MAGIC-COOKIE-1 "${cookie}"

display_file="${root}/display"
# shellcheck disable=SC2086 # the screen is three words for Xvfb
Xvfb -displayfd 3 -screen 0 "${screen}" -noreset -nolisten tcp -auth "${XAUTHORITY}" \
  3>"${display_file}" 2>"${root}/xvfb.log" &
xvfb=$!
for _ in $(seq 1 600); do
  [[ -s "${display_file}" ]] && break
  if ! kill -0 "${xvfb}" 2>/dev/null; then
    echo "desktop-session: Xvfb did not start:" >&2
    cat "${root}/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
if [[ ! -s "${display_file}" ]]; then
  echo "desktop-session: Xvfb gave no display number within 30 s" >&2
  exit 1
fi
number="$(tr -dc '0-9' <"${display_file}")"
xauth -q -f "${XAUTHORITY}" add ":${number}" MIT-MAGIC-COOKIE-1 "${cookie}"
export DISPLAY=":${number}"

export XDG_RUNTIME_DIR="${root}/runtime"
if [[ "${keep_home}" -eq 0 ]]; then
  export HOME="${root}/home"
  export XDG_CONFIG_HOME="${root}/config"
  export XDG_DATA_HOME="${root}/data"
  export XDG_CACHE_HOME="${root}/cache"
  export XDG_STATE_HOME="${root}/state"
fi
export TMPDIR="${root}/tmp"
# Nothing of the caller's own session may be reached from here.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY PULSE_SERVER

dbus-run-session -- "$@" &
child=$!
status=0
wait "${child}" || status=$?
child=""
exit "${status}"
