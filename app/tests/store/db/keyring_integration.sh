#!/bin/sh
# The store across processes on a real Secret Service: a private D-Bus
# session with an unlocked gnome-keyring and a temporary XDG folder. One
# process writes credentials, sessions and macros; a second reads them for
# that account and nothing for another; the token never reaches the files
# in clear. Then the keyring holding the key is locked, with an unlocked
# collection as the default and no one to answer an unlock prompt: a third
# process has no key and makes none. A fourth starts on the locked keyring,
# which is unlocked while it waits: it takes the key then and reads the
# token. Unlocked, the credentials read as before, and a last process signs
# out.
set -eu
probe="$1"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export HOME="$root" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# An unlock prompt finds no display and is dismissed at once.
unset DISPLAY WAYLAND_DISPLAY
token="token-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
exec dbus-run-session -- sh -eu -c '
  secrets() {
    gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
      --method "org.freedesktop.Secret.Service.$@"
  }
  printf "integration" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  "$1" write 41 "$2"
  "$1" read 41 "$2"
  if grep -r -q -a "$2" "$XDG_DATA_HOME/Ovelin"; then
    echo "the token is in the store files in clear" >&2
    exit 1
  fi
  login=$(secrets ReadAlias default | sed -n "s/.*objectpath .\(.*\).,)/\1/p")
  secrets Lock "[objectpath \"$login\"]" >/dev/null
  secrets SetAlias default /org/freedesktop/secrets/collection/session >/dev/null
  "$1" locked 41 "$2"
  keys=$(secrets SearchItems "{\"purpose\": \"local-store\"}")
  case "$keys" in
    "(@ao [], [objectpath "*"])") ;;
    *) echo "a second store key was made while the first was locked: $keys" >&2; exit 1 ;;
  esac
  # A process that starts while the keyring is locked, which is unlocked
  # once the process waits: it takes the key then and reads the token.
  ready="$XDG_RUNTIME_DIR/probe-waiting"
  "$1" "unlocked-later=$ready" 41 "$2" &
  later=$!
  tries=0
  while [ ! -e "$ready" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 1200 ] || ! kill -0 "$later" 2>/dev/null; then
      echo "the process started on the locked keyring never came to wait for its key" >&2
      exit 1
    fi
    sleep 0.1
  done
  # As the unlock prompt of the keyring does: the daemon stays the same one.
  "$1" unlock "$login" integration
  wait "$later"
  "$1" read 41 "$2"
  "$1" signout 41 "$2"
' sh "$probe" "$token"
