#!/usr/bin/env bash
# An update as the installed program takes it: this build installed as
# VERSION by install.sh into a fresh root; the development proxy offers the
# next version (the same build with its program of that version, which the
# build makes for these tests) as a required update (--release); the
# program, started through the root's launcher on a
# private X display and session bus with a stored sign-in, resolves,
# stages the next version with its own version's updater, relaunches
# through the launcher, and the new process and its engine run from
# R/app/NEXT with the window shown, signed in; R/app/VERSION is kept. The
# old program's tracking events of the staged version and of the relaunch
# reach the proxy.
# MODE "user": a consumer install, staged by the updater's user stage;
# "service": an enterprise install (the machine's update policy), staged by
# the running update service of VERSION from the release's enterprise
# folder at the program's request; "in_app": a consumer install whose
# updater cannot start (R/app/VERSION's updater removed), offered the next
# version as an update the user may take, which the program downloads,
# verifies and installs itself. That run is the desktop run's
# (runner_desktop_run --update-root, which starts the desktop, the proxy,
# the sound server, the target field and the program through the launcher):
# "Restart & Update" pressed during a hotkey dictation is deferred and the
# passage lands whole in the field; pressed after the stop, the next version
# is installed through setup, the old program exits 0 and the new one runs
# from R/app/NEXT signed in and logs the install. Its work folder (the
# program's log, the screen's picture) stays in the build's artifacts.
#
# MODE "refused": a consumer install offered the next version as a
# required update whose package is served one byte off, so that its
# updater's attempt fails: the desktop run (runner_desktop_run
# --refused-start) closes the required update's banner, presses the main
# window's microphone button (the refusal must bring the banner back) and
# then the hotkey, and each refused start must show why where it was asked for;
# nothing of the next version is installed.
#
# FAILURE makes the service's attempt at the next version fail, and the
# program stays as it is: the same process from R/app/VERSION, that folder
# byte for byte as installed, "current" VERSION, the service's status and
# reply failed with the failure's code, which the program logs and tracks
# (UPDATE_STAGE "failed" with the code) when it next checks. flipped_byte:
# the proxy serves the package one byte off the digest its manifest names
# (sha256_mismatch); other_key: the package signed with a key the programs
# do not trust (signature_invalid); download_cut: every download of the
# package ends early (download_truncated); file_size_limit: the service runs with a file
# size limit just above the package's size (and its largest file's) and the
# package holds a zero-filled file twice that size, so setup cannot unpack
# it (installer_exit_4). With MODE in_app, FAILURE is flipped_byte alone:
# the program refuses the package, and nothing of the next version is
# installed or started while the program from VERSION runs on.
#
#   update_relaunch_test.sh BUILD_DIR VERSION MODE [FAILURE]
#   (FAILURE: MODE service, or flipped_byte with MODE in_app)
set -uo pipefail
if [[ -z ${UPDATE_RELAUNCH_DISPLAY:-} ]]; then
  # The in-app run's screen is the desktop run's.
  screen=1280x1024x24
  [[ ${3:-} == in_app || ${3:-} == refused ]] && screen=1600x1000x24
  exec env UPDATE_RELAUNCH_DISPLAY=1 "$(dirname "$0")/../../scripts/desktop-session.sh" --screen "$screen" -- \
    bash "$0" "$@"
fi
build=$1
version=$2
mode=$3
failure=${4:-}
[[ $mode == user || $mode == service || $mode == in_app || $mode == refused ]] ||
  { echo "MODE is user, service, in_app or refused" >&2; exit 2; }
case "$failure" in
  "") code="" ;;
  flipped_byte) code=sha256_mismatch ;;
  other_key) code=signature_invalid ;;
  download_cut) code=download_truncated ;;
  file_size_limit) code=installer_exit_4 ;;
  *) echo "FAILURE is flipped_byte, other_key, download_cut or file_size_limit" >&2; exit 2 ;;
esac
[[ -z $failure || $mode == service || ($mode == in_app && $failure == flipped_byte) ]] ||
  { echo "a FAILURE is the service's, or flipped_byte in the app's" >&2; exit 2; }
name="update_relaunch_test $mode${failure:+ $failure}"
next="${version%.*}.$((${version##*.} + 1))"
scripts="$(cd "$(dirname "$0")/../../scripts" && pwd)"
source "$(dirname "$0")/checks.sh"
root="$work/root"
started=()
cleanup() {
  # Whatever runs from the root (the program, its engine, the updater),
  # then what this test started.
  pkill -TERM -f "^$root/" 2>/dev/null
  for pid in "${started[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  sleep 1
  pkill -KILL -f "^$root/" 2>/dev/null
  for pid in "${started[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work"/{home,data,config,state,cache,run,out}
chmod 700 "$work/run"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run"
unset QT_QPA_PLATFORM QT_QUICK_BACKEND
# waitfor SECONDS COMMAND...: true once COMMAND succeeds, polled.
waitfor() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}
# tracked SUMMARY: the proxy kept a tracking event of that summary (its
# action, the payload's result and failure code, as the proxy's line has it).
tracked() { grep -qF "tracking event kept: $1 (" "$work/proxy.out"; }
tracked_events() { grep "tracking event kept: " "$work/proxy.out" | tail -20; }

# The next version's package as FAILURE has it made.
next_package_options=()
make_next_package_options() {
  case "$failure" in
    other_key)
      openssl genpkey -algorithm ed25519 -out "$work/other.pem" 2>/dev/null || return 1
      next_package_options=(--key "$work/other.pem") ;;
    file_size_limit)
      # The build's packages differ only in their version files. Its largest
      # file (the module) is larger than the whole compressed package: the
      # limit is above both, so that only the filler, twice that, cannot be
      # unpacked.
      local package="$work/out/OvelinDareduziv-$version.tar.gz"
      largest_file=$(tar -tvzf "$package" | awk '$3 > largest {largest = $3} END {print largest + 0}')
      local size
      size=$(stat -c %s "$package")
      ((largest_file > size)) && size=$largest_file
      truncate -s $((2 * size)) "$work/zeros" || return 1
      next_package_options=(--add "$work/zeros") ;;
  esac
}
"$scripts/make-package.sh" "$version" "$work/out" --build "$build" "${signing[@]}" >"$work/package.out" 2>&1 &&
  make_next_package_options &&
  "$scripts/make-package.sh" "$next" "$work/out" --build "$build" "${signing[@]}" "${next_package_options[@]}" \
    >>"$work/package.out" 2>&1 ||
  { fail "make-package.sh failed:"$'\n'"$(cat "$work/package.out")"; finish "$name"; }
"$scripts/install.sh" "$root" "$work/out/OvelinDareduziv-$version.tar.gz" --build "$build" \
  --trust-key "$test_public_key" >"$work/install.out" 2>&1 ||
  { fail "install.sh failed:"$'\n'"$(cat "$work/install.out")"; finish "$name"; }
# A folder's every entry with its type and mode, and every file's content.
folder_state() {
  (cd "$1" && find . -printf '%y %m %P\n' | LC_ALL=C sort && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}
# The program of an in-app update cannot start an updater, so it takes the
# update itself.
[[ $mode == in_app ]] && rm "$root/app/$version/ovelin_dareduziv_updater"
folder_state "$root/app/$version" >"$work/installed.before"

if [[ $mode == in_app || $mode == refused ]]; then
  desktop="$build/artifacts/update-${mode//_/-}${failure:+-$failure}"
  rm -rf "$desktop"
  run_options=(${failure:+--release-fault flip-byte})
  [[ $mode == refused ]] && run_options=(--release-fault flip-byte --refused-start)
  "$build/runner/runner_desktop_run" --passage short --target gtk --work "$desktop" --update-root "$root" \
    --release "$next:$work/out/OvelinDareduziv-$next.tar.gz" "${run_options[@]}" ||
    fail "the desktop run failed (its folder: $desktop)"
  folder_state "$root/app/$version" >"$work/installed.after"
  cmp -s "$work/installed.before" "$work/installed.after" ||
    fail "R/app/$version changed:"$'\n'"$(diff "$work/installed.before" "$work/installed.after" | head -20)"
  if [[ -n $failure || $mode == refused ]]; then
    [[ $(cat "$root/current") == "$version" ]] || fail "current is $(cat "$root/current"), not $version"
    [[ -e $root/app/$next ]] && fail "R/app/$next exists"
  fi
  finish "$name"
  exit 0
fi

if [[ $mode == service ]]; then
  mkdir -p "$work/xdg/ovelin_dareduziv"
  printf '{"InstallType": "Enterprise"}\n' >"$work/xdg/ovelin_dareduziv/update_policy.json"
  export XDG_CONFIG_DIRS="$work/xdg"
fi

openbox >/dev/null 2>&1 &
started+=($!)
printf 'keyring-of-the-test' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
started+=($!)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export OVELIN_BACKEND_BASE_URL="http://127.0.0.1:$port"
printf 'stretch\n500 hello\n' >"$work/idle.script"
release_fault=()
case "$failure" in
  flipped_byte) release_fault=(--release-fault flip-byte) ;;
  download_cut) release_fault=(--release-fault cut) ;;
esac
"$build/corvane/corvane_replay_proxy" --script "$work/idle.script" --port "$port" \
  --account-token token-of-the-test-account --release "$next:$work/out/OvelinDareduziv-$next.tar.gz" \
  "${release_fault[@]}" >"$work/proxy.out" 2>&1 &
started+=($!)
waitfor 30 grep -q "offered as required" "$work/proxy.out" ||
  { fail "the proxy did not offer $next:"$'\n'"$(cat "$work/proxy.out")"; finish "$name"; }
socket="$XDG_RUNTIME_DIR/ovelin_dareduziv/updater.sock"
if [[ $mode == service ]]; then
  # In KiB, just above the package's size and its every file's but the
  # filler's.
  file_size_limit=unlimited
  if [[ $failure == file_size_limit ]]; then
    file_size_limit=$(stat -c %s "$work/out/OvelinDareduziv-$next.tar.gz")
    ((largest_file > file_size_limit)) && file_size_limit=$largest_file
    file_size_limit=$((file_size_limit / 1024 + 2))
  fi
  # As the service manager runs it: a notification socket named (where
  # nothing listens); started by hand without one, the service ends at once.
  (ulimit -f "$file_size_limit" && NOTIFY_SOCKET="$work/manager.sock" exec "$root/app/$version/ovelin_dareduziv_updater" \
    --service) >"$work/service.out" 2>&1 &
  waitfor 30 test -S "$socket" || fail "the update service opened no socket:"$'\n'"$(cat "$work/service.out")"
fi
# The keyring answers once its daemon owns the secrets name on the bus.
waitfor 30 "$build/runner/runner_test_store_login" "$XDG_DATA_HOME" ||
  { fail "no sign-in could be stored"; finish "$name"; }

# The program's own log goes with it through the relaunch.
"$root/ovelin_dareduziv" >"$work/program.out" 2>&1 </dev/null || fail "the launcher exited $?"
program_from() {  # the pid of the desktop program running from R/app/$1
  local pid
  for pid in $(pgrep -f "^$root/app/$1/ovelin_dareduziv" 2>/dev/null); do
    [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == "$root/app/$1/ovelin_dareduziv" ]] && { echo "$pid"; return 0; }
  done
  return 1
}
waitfor 60 program_from "$version" >/dev/null || fail "no program from $version started"
old=$(program_from "$version")
status_file="$XDG_STATE_HOME/OvelinDareduziv/Updater/status.json"

if [[ -n $failure ]]; then
  waitfor 240 grep -q '"state":"failed"' "$status_file" ||
    fail "the service's attempt did not fail: $(cat "$status_file" 2>&1)"$'\n'"$(cat "$work/service.out")"
  grep -q "\"target_version\":\"$next\".*\"failure_code\":\"$code\"" "$status_file" ||
    fail "the status is not $code for $next: $(cat "$status_file")"
  reply=$(python3 -c 'import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall(b"status\n")
print(s.makefile().readline().strip())' "$socket")
  [[ $reply == *'"state":"failed"'* && $reply == *"\"failure_code\":\"$code\""* ]] ||
    fail "the service's reply is not failed with $code: $reply"
  # The program hears of it when it next checks: the service declines to
  # try again so soon and names the failure.
  waitfor 240 grep -qF "Staging $next failed: $code." "$work/program.out" ||
    fail "the program logged no failed staging of $next:"$'\n'"$(grep -i -e updat -e stag "$work/program.out" | tail -20)"
  # The event is posted after the line is written.
  waitfor 30 tracked '{"action":"UPDATE_STAGE","result":"failed","failure_code":"'"$code"'"}' ||
    fail "no UPDATE_STAGE failed with $code reached the proxy:"$'\n'"$(tracked_events)"
  kill -0 "$old" 2>/dev/null && [[ $(readlink "/proc/$old/exe") == "$root/app/$version/ovelin_dareduziv" ]] ||
    fail "the program from $version ($old) no longer runs"
  program_from "$next" >/dev/null && fail "a program from $next started"
  [[ $(cat "$root/current") == "$version" ]] || fail "current is $(cat "$root/current"), not $version"
  [[ -e $root/app/$next/.complete ]] && fail "$next is marked complete"
  folder_state "$root/app/$version" >"$work/installed.after"
  cmp -s "$work/installed.before" "$work/installed.after" ||
    fail "R/app/$version changed:"$'\n'"$(diff "$work/installed.before" "$work/installed.after" | head -20)"
  # Nothing of the attempt is left in the root.
  leftovers=$(find "$root" -name '*.partial' -o -name 'OvelinDareduziv-*.tar.gz*' | head -5)
  [[ -z $leftovers ]] || fail "the failed attempt left $leftovers"
  finish "$name"
  exit 0
fi
waitfor 240 bash -c '[[ $(cat "$1/current" 2>/dev/null) == "$2" ]]' _ "$root" "$next" ||
  fail "current never named $next:"$'\n'"$(grep -i update "$work/program.out" | head -20)"
[[ -f $root/app/$next/.complete ]] || fail "no completion marker for $next"
waitfor 240 program_from "$next" >/dev/null ||
  fail "no program from $next started:"$'\n'"$(grep -v ALSA "$work/program.out" | tail -30)"
new=$(program_from "$next")
waitfor 60 bash -c '! kill -0 "$1" 2>/dev/null' _ "$old" || fail "the program from $version ($old) is still running"
engine_of() { pgrep -P "$1" -f "^$root/app/$2/engine/corvane" >/dev/null; }
waitfor 60 engine_of "$new" "$next" || fail "the new program's engine is not the one of $next"
shown() {
  local window
  for window in $(xwininfo -root -tree | awk '/"Ovelin Dareduziv"/ {print $1}'); do
    xprop -id "$window" _NET_WM_PID | grep -q "= $1\$" && xwininfo -id "$window" | grep -q "IsViewable" && return 0
  done
  return 1
}
waitfor 60 shown "$new" || fail "the new program's window is not shown"
# The relaunched program is still signed in (nothing sent it to sign in).
grep -q "Redirecting to login" "$work/program.out" && fail "a program was sent to the sign-in page"
# It is the next version, as its program says: a consumer install's offer
# of it is no longer one (the proxy offers it still; an enterprise install
# is answered the organisation's decision, which names no offer).
waitfor 120 grep -qF "UpdateService initialized. Current version: $next" "$work/program.out" ||
  fail "the relaunched program does not report $next:"$'\n'"$(grep -F "Current version" "$work/program.out")"
if [[ $mode == user ]]; then
  waitfor 120 grep -qF "Offered update $next is not newer than the running version $next" "$work/program.out" ||
    fail "the relaunched program took $next for an update:"$'\n'"$(grep -i -e updat -e stag "$work/program.out" | tail -20)"
fi
[[ $(cat "$root/current") == "$next" ]] || fail "current is not $next"
folder_state "$root/app/$version" >"$work/installed.after"
cmp -s "$work/installed.before" "$work/installed.after" || fail "R/app/$version changed"
grep -q "update resolve" "$work/proxy.out" || fail "the proxy never saw a resolve"
# The old program, gone by now, posted them before it quit.
for event in '{"action":"UPDATE_STAGE","result":"staged"}' '{"action":"UPDATE_RELAUNCH","result":"started"}'; do
  tracked "$event" || fail "the proxy holds no tracking event $event:"$'\n'"$(tracked_events)"
done
if [[ $mode == service ]]; then
  grep -q "storage: 200 for /[^ ]*/dareduziv/enterprise/$next/manifest.json" "$work/proxy.out" ||
    fail "the service never read the enterprise manifest:"$'\n'"$(grep storage "$work/proxy.out")"
  grep -q '"mode":"service"' "$XDG_STATE_HOME/OvelinDareduziv/Updater/status.json" 2>/dev/null ||
    fail "the version was not staged by the service: $(cat "$XDG_STATE_HOME/OvelinDareduziv/Updater/status.json" 2>&1)"
else
  grep -q "user stage: $next staged" "$root/updates/updater.log" 2>/dev/null ||
    fail "the user stage did not stage $next: $(cat "$root/updates/updater.log" 2>&1)"
fi
finish "$name"
