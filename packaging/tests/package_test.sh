#!/usr/bin/env bash
# The build's package as the updater sees it, and the first install from it:
# make-package.sh's archive, signature and digest are accepted by setup's
# verification (the updater's own) and installed by install.sh into a fresh
# root, whose launcher starts the version's desktop host; a flipped byte and
# another key's signature are refused and leave the installed version
# alone; the next version then installs over it. A package carries the
# version its program reports: make-package.sh makes no other, and setup
# installs no other.
#
#   package_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$1
version=$2
scripts="$(cd "$(dirname "$0")/../../scripts" && pwd)"
source "$(dirname "$0")/checks.sh"
# The unit, the icon and the menu entry go to the test's own folders.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

name="OvelinDareduziv-$version.tar.gz"
digest=$("$scripts/make-package.sh" "$version" "$work/out" --build "$build" "${signing[@]}") || { echo "make-package.sh failed" >&2; exit 1; }
package="$work/out/$name"
[[ $(stat -c %s "$package.sig") == 64 ]] || fail "the signature is not 64 bytes"
[[ $digest == "$(sha256sum "$package" | cut -d ' ' -f 1)" ]] || fail "printed digest $digest is not the archive's"
(cd "$work/out" && sha256sum --quiet -c "$name.sha256") || fail "$name.sha256 does not check"
first=$(tar -tzf "$package" | head -n 1)
[[ $first == package.json ]] || fail "the first entry is '$first'"
identity=$(tar -xzOf "$package" package.json)
grep -q "\"version\":\"$version\"" <<<"$identity" || fail "package.json names no $version: $identity"
grep -q '"product":"ovelin-dareduziv"' <<<"$identity" || fail "package.json names another product: $identity"
# reported FILE: the version a version library reports.
reported() {
  grep -aoE 'OVELIN-PROGRAM-VERSION=[0-9.]+' "$1" | sed 's/^OVELIN-PROGRAM-VERSION=//' | paste -sd ' '
}

# The first install into a fresh root.
root="$work/root"
"$scripts/install.sh" "$root" "$package" --build "$build" --trust-key "$test_public_key" >"$work/install.out" 2>&1 ||
  fail "install.sh failed:"$'\n'"$(cat "$work/install.out")"
[[ $(cat "$root/current" 2>/dev/null) == "$version" ]] || fail "current is not $version"
[[ -f $root/app/$version/.complete ]] || fail "no completion marker"
for file in ovelin_dareduziv ovelin_dareduziv_updater ovelin_dareduziv_setup lib/libuiruntime.so data/libapp.so \
  engine/corvane share/icon.svg; do
  [[ -f $root/app/$version/$file ]] || fail "app/$version/$file is missing"
done
cmp -s "$root/ovelin_dareduziv" "$root/app/$version/ovelin_dareduziv_launcher" ||
  fail "R/ovelin_dareduziv is not the version's launcher"
[[ -x $root/ovelin_dareduziv ]] || fail "R/ovelin_dareduziv is not executable"
grep -qx "ExecStart=$root/app/$version/ovelin_dareduziv_updater --service" \
  "$XDG_CONFIG_HOME/systemd/user/OvelinDareduzivUpdater.service" || fail "the unit does not start this version's updater"
grep -qx "Exec=$root/ovelin_dareduziv" "$XDG_DATA_HOME/applications/Ovelin.ovelin_dareduziv.desktop" ||
  fail "the menu entry does not start R/ovelin_dareduziv"
cmp -s "$XDG_DATA_HOME/icons/hicolor/scalable/apps/Ovelin.ovelin_dareduziv.svg" "$root/app/$version/share/icon.svg" ||
  fail "the icon is not the version's"
# The installed launcher starts the version's desktop host, which without a
# display stops at Qt's display connection; the host's output is waited
# for (bounded), since the launcher exits once it has started it.
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
status=0
(cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb \
  "$root/ovelin_dareduziv" </dev/null >"$work/launched.out" 2>&1) 2>/dev/null || status=$?
[[ $status == 0 ]] || fail "the installed launcher exited $status:"$'\n'"$(cat "$work/launched.out")"
timeout 120 bash -c 'until grep -q "could not connect to display" "$1"; do sleep 0.1; done' _ "$work/launched.out" ||
  fail "the launcher's desktop host never reached its display:"$'\n'"$(head -c 2000 "$work/launched.out")"

# The installed engine's bundle self-test passes whole: its defaults file,
# its models and its word lists, which hold real lists.
engine="$root/app/$version/engine"
status=0
(cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work/home" timeout 120 "$engine/corvane" --bundle-self-test \
  </dev/null >"$work/bundle.out" 2>"$work/bundle.err") 2>/dev/null || status=$?
passed='\{"audio_callback": "passed", "krisp_noise_cancellation": "available", "status": "passed", '
passed+='"tls_ca_certificates": [1-9][0-9]*, "tls_trust": "passed", "vad_inference": "passed"\}'
[[ $status == 0 ]] && grep -Eqx "$passed" "$work/bundle.out" ||
  fail "the installed engine's self-test (exit $status):"$'\n'"$(cat "$work/bundle.out" "$work/bundle.err" | head -c 2000)"
for entry in "medical_terms 10000 metoprolol" "drug_names 300 lisinopril" "lab_tests 20 creatinine"; do
  read -r list least word <<<"$entry"
  file="$engine/dictionaries/$list.txt"
  [[ -f $file && $(wc -l <"$file") -ge $least ]] && grep -qx "$word" "$file" ||
    fail "dictionaries/$list.txt holds no list of at least $least words with $word"
done
[[ -s $engine/dictionaries/medical_terms.copyright && -s $engine/dictionaries/GPL-3 ]] ||
  fail "the medical word list's copyright and licence are not beside it"

snapshot() { (cd "$root" && find . -printf '%P %s %m\n' | LC_ALL=C sort && cat current); }
before=$(snapshot)

[[ $(reported "$root/app/$version/lib/libapp_version.so") == "$version" ]] ||
  fail "the installed program reports $(reported "$root/app/$version/lib/libapp_version.so"), not $version"

# Refused packages, each under the next version's name.
next="${version%.*}.$((${version##*.} + 1))"
refuse() {
  local what=$1 dir=$2 expected=$3 expected_status=${4:-2}
  local status=0
  "$scripts/install.sh" "$root" "$dir/OvelinDareduziv-$next.tar.gz" --build "$build" --trust-key "$test_public_key" \
    >"$work/refused.out" 2>&1 || status=$?
  [[ $status == "$expected_status" ]] || fail "$what: install.sh exited $status, expected $expected_status"
  grep -q "$expected" "$work/refused.out" || fail "$what: no $expected in:"$'\n'"$(cat "$work/refused.out")"
  [[ $(snapshot) == "$before" ]] || fail "$what: the install root changed"
}
"$scripts/make-package.sh" "$next" "$work/next" --build "$build" "${signing[@]}" >/dev/null ||
  fail "make-package.sh $next failed"
next_library="$work/next-library.so"
tar -xzOf "$work/next/OvelinDareduziv-$next.tar.gz" lib/libapp_version.so >"$next_library"
[[ $(reported "$next_library") == "$next" ]] ||
  fail "the package of $next holds a program that reports $(reported "$next_library")"
# A version the build has no program of is not packaged.
beyond="${version%.*}.$((${version##*.} + 3))"
status=0
"$scripts/make-package.sh" "$beyond" "$work/beyond" --build "$build" "${signing[@]}" >"$work/beyond.out" 2>&1 ||
  status=$?
[[ $status == 2 && ! -e $work/beyond/OvelinDareduziv-$beyond.tar.gz ]] ||
  fail "make-package.sh packaged $beyond (exit $status)"
grep -q "has no program of version $beyond" "$work/beyond.out" || fail "no refusal of $beyond in:"$'\n'"$(cat "$work/beyond.out")"

# This version's program relabelled as the next version, signed with the
# trusted key: setup refuses it, as its program would go on reporting
# this version.
mkdir -p "$work/relabelled/folder"
tar -C "$work/relabelled/folder" -xzf "$package"
sed -i "s/\"version\":\"$version\"/\"version\":\"$next\"/" "$work/relabelled/folder/package.json"
relabelled="$work/relabelled/OvelinDareduziv-$next.tar.gz"
(cd "$work/relabelled/folder" && tar -cz --format=gnu -f "$relabelled" package.json \
  $(find . -mindepth 1 -maxdepth 1 ! -name package.json -printf '%P\n' | sort))
openssl pkeyutl -sign -rawin -inkey "$work/test-key.pem" -in "$relabelled" -out "$relabelled.sig"
refuse "a package of $version relabelled $next" "$work/relabelled" "its program reports version $version, not $next" 3

mkdir -p "$work/flipped"
cp "$work/next/OvelinDareduziv-$next.tar.gz" "$work/next/OvelinDareduziv-$next.tar.gz.sig" "$work/flipped/"
flipped="$work/flipped/OvelinDareduziv-$next.tar.gz"
offset=$(($(stat -c %s "$flipped") / 2))
byte=$(od -An -j "$offset" -N 1 -tu1 "$flipped" | tr -d ' ')
printf "$(printf '\\%03o' $((byte ^ 1)))" | dd of="$flipped" bs=1 seek="$offset" conv=notrunc status=none
refuse "a flipped byte" "$work/flipped" signature_invalid

openssl genpkey -algorithm ed25519 -out "$work/other.pem" 2>/dev/null
"$scripts/make-package.sh" "$next" "$work/other" --build "$build" "${signing[@]}" --key "$work/other.pem" \
  >/dev/null 2>&1 || fail "make-package.sh --key failed"
refuse "another key's signature" "$work/other" signature_invalid

# The next version installs over it; the first stays as the previous one.
"$scripts/install.sh" "$root" "$work/next/OvelinDareduziv-$next.tar.gz" --build "$build" --trust-key "$test_public_key" \
  >"$work/next.out" 2>&1 || fail "installing $next failed:"$'\n'"$(cat "$work/next.out")"
[[ $(cat "$root/current") == "$next" ]] || fail "current is not $next"
[[ -f $root/app/$version/.complete ]] || fail "the previous version went"

# The first version again is a downgrade: refused unless asked for.
status=0
"$scripts/install.sh" "$root" "$package" --build "$build" --trust-key "$test_public_key" >"$work/downgrade.out" 2>&1 ||
  status=$?
[[ $status == 6 ]] || fail "a downgrade through install.sh exited $status, expected 6"
grep -q "older than the current version $next" "$work/downgrade.out" || fail "no downgrade refusal in:"$'\n'"$(cat "$work/downgrade.out")"
[[ $(cat "$root/current") == "$next" ]] || fail "the refused downgrade moved current"

# A version a program runs from stays when a second install would have
# removed it (neither new nor current before): here the first version's
# update service, run as the service manager runs it (a notification socket
# named, where nothing listens: started by hand without one, it ends at once).
mkdir -p "$work/state"
env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_STATE_HOME="$work/state" \
  NOTIFY_SOCKET="$work/manager.sock" "$root/app/$version/ovelin_dareduziv_updater" --service >"$work/service.out" 2>&1 &
service=$!
timeout 60 bash -c 'until [[ -S $1 ]]; do sleep 0.1; done' _ "$work/run/ovelin_dareduziv/updater.sock" ||
  fail "the first version's update service opened no socket:"$'\n'"$(cat "$work/service.out")"
third="${next%.*}.$((${next##*.} + 1))"
"$scripts/make-package.sh" "$third" "$work/third" --build "$build" "${signing[@]}" >/dev/null ||
  fail "make-package.sh $third failed"
"$scripts/install.sh" "$root" "$work/third/OvelinDareduziv-$third.tar.gz" --build "$build" \
  --trust-key "$test_public_key" >"$work/third.out" 2>&1 || fail "installing $third failed:"$'\n'"$(cat "$work/third.out")"
[[ $(cat "$root/current") == "$third" ]] || fail "current is not $third"
[[ -f $root/app/$version/.complete && -x $root/app/$version/engine/corvane ]] ||
  fail "the folder of $version went while its update service ran from it"
kill -TERM "$service"
wait "$service" 2>/dev/null

finish "package and first install"
