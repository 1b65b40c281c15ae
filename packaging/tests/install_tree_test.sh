#!/usr/bin/env bash
# The build's install rules lay out one version folder: exactly the files it
# needs, no links, search paths relative to each file's own folder, and every
# installed program starts from there.
#
#   install_tree_test.sh BUILD_DIR PACKAGED_PROMPTS(ON|OFF)
set -uo pipefail
build=$1
packaged_prompts=$2
source "$(dirname "$0")/checks.sh"

folder="$work/app/1.2.3"
flock "$build/.install.lock" cmake --install "$build" --prefix "$folder" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }

# The tree, file by file.
expected=(data/libapp.so data/skein_assets/assets/tray_icon.ico engine/.env.production engine/bundle-info.json
  engine/corvane engine/dictionaries/GPL-3 engine/dictionaries/drug_names.txt engine/dictionaries/lab_tests.txt
  engine/dictionaries/medical_terms.copyright engine/dictionaries/medical_terms.txt
  engine/models/krisp-viva-tel-v2.kef engine/models/silero_vad.onnx engine/version.txt
  lib/libapp_version.so lib/libuiruntime.so ovelin_dareduziv ovelin_dareduziv_launcher ovelin_dareduziv_setup
  ovelin_dareduziv_updater share/icon.svg)
if [[ $packaged_prompts != ON ]]; then
  expected+=(engine/prompts/owned_cleanup.json engine/prompts/sealed_local.json)
fi
want=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
have=$(cd "$folder" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[[ $have == "$want" ]] || fail "installed files differ:"$'\n'"$(diff <(echo "$want") <(echo "$have"))"
links=$(find "$folder" -type l)
[[ -z $links ]] || fail "links in the version folder: $links"
cmp -s "$folder/share/icon.svg" "$(dirname "$0")/../../app/shell/assets/dareduziv_logo.svg" || fail "share/icon.svg is not the logo"

# Search paths: each binary's own, all of them $ORIGIN-relative.
declare -A runpath=(
  [ovelin_dareduziv]='$ORIGIN/lib'
  [data/libapp.so]='$ORIGIN/../lib'
  [lib/libuiruntime.so]=''
  [lib/libapp_version.so]=''
  [engine/corvane]=''
  [ovelin_dareduziv_launcher]=''
  [ovelin_dareduziv_setup]=''
  [ovelin_dareduziv_updater]=''
)
for binary in "${!runpath[@]}"; do
  paths=$(readelf -d "$folder/$binary" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p' | paste -sd ';')
  [[ $paths == "${runpath[$binary]}" ]] || fail "$binary: search path '$paths', expected '${runpath[$binary]}'"
  # Every library the loader looks for is found, the project's own inside
  # the version folder.
  resolved=$(ldd "$folder/$binary" 2>&1)
  if grep -q 'not found' <<<"$resolved"; then fail "$binary: unresolved libraries:"$'\n'"$resolved"; fi
  runtime=$(sed -n 's/^\s*libuiruntime\.so => \(\S*\) .*/\1/p' <<<"$resolved")
  if [[ -n $runtime && $(realpath "$runtime") != "$folder/lib/libuiruntime.so" ]]; then
    fail "$binary: libuiruntime.so from $runtime, not from the version folder"
  fi
done

# Each program starts from the folder, as far as it goes without a display,
# a session or an install root; their environment is the test's own.
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
quiet_env=(env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb)
run() {
  local name=$1
  shift
  local status=0
  (cd "$work" && timeout 120 "${quiet_env[@]}" "$@" </dev/null >"$work/$name.out" 2>&1) 2>/dev/null || status=$?
  echo "$status"
}
# The desktop host reaches its application object, which finds no display.
status=$(run host "$folder/ovelin_dareduziv")
grep -q 'could not connect to display' "$work/host.out" ||
  fail "the desktop host did not reach its display (exit $status):"$'\n'"$(head -c 2000 "$work/host.out")"
# The launcher finds no version beside it and says so on standard error.
status=$(run launcher "$folder/ovelin_dareduziv_launcher")
[[ $status == 1 ]] && grep -q 'Ovelin Dareduziv' "$work/launcher.out" ||
  fail "the launcher (exit $status):"$'\n'"$(cat "$work/launcher.out")"
# Setup and the updater refuse a call without arguments.
status=$(run setup "$folder/ovelin_dareduziv_setup")
[[ $status == 1 ]] || fail "setup without arguments exited $status"
status=$(run updater "$folder/ovelin_dareduziv_updater" --no-such-option)
[[ $status != 126 && $status != 127 && $status -lt 128 ]] || fail "the updater exited $status:"$'\n'"$(cat "$work/updater.out")"
# The engine boots and stops at the missing recognition address (the desktop
# host passes it).
status=$(run engine "$folder/engine/corvane")
grep -q 'entry: interpreter alive' "$work/engine.out" && grep -q 'VESTREL_STT_WS_URL is not set' "$work/engine.out" ||
  fail "the engine (exit $status):"$'\n'"$(head -c 2000 "$work/engine.out")"

finish "install tree"
