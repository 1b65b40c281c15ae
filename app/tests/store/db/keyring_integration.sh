#!/bin/sh
# The store across processes on a real Secret Service: a private D-Bus
# session with an unlocked gnome-keyring and a temporary XDG folder. One
# process writes credentials, sessions and macros; a second reads them for
# that account and nothing for another; the token never reaches the files
# in clear; a third signs out.
set -eu
probe="$1"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export HOME="$root" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
token="token-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
exec dbus-run-session -- sh -eu -c '
  printf "integration" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  "$1" write 41 "$2"
  "$1" read 41 "$2"
  if grep -r -q -a "$2" "$XDG_DATA_HOME/Ovelin"; then
    echo "the token is in the store files in clear" >&2
    exit 1
  fi
  "$1" signout 41 "$2"
' sh "$probe" "$token"
