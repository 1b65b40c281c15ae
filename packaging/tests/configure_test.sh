#!/usr/bin/env bash
# What a configure of the project settles, in build folders of the test's
# own: the version a build carries is the one app/CMakeLists.txt says, also
# in a folder configured before the file changed (the cache, which
# install.sh and make-package.sh read, and the engine's version file); and
# the signing key a build trusts is none unless it is configured with one,
# the development key only by name.
#
#   configure_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
source "$(dirname "$0")/checks.sh"

# configure NAME CMAKE-OPTIONS...: a configure of its own; false when it
# failed (its output in $work/NAME.out).
configure() {
  local name=$1
  shift
  cmake -S "$source_dir" -B "$work/$name" -G Ninja -DCORVANE_BENCH=OFF "$@" >"$work/$name.out" 2>&1
}
cached() { sed -n "s/^$2:[A-Z]*=//p" "$work/$1/CMakeCache.txt"; }

expected=$(sed -n 's/^set(APP_VERSION "\([^"]*\)")$/\1/p' "$source_dir/app/CMakeLists.txt")
[[ -n $expected ]] || fail "app/CMakeLists.txt sets no APP_VERSION"
# The cache of an earlier configure, made when the file said 0.0.1.
if configure stale -DAPP_VERSION=0.0.1; then
  [[ $(cached stale APP_VERSION) == "$expected" ]] ||
    fail "the cache holds APP_VERSION $(cached stale APP_VERSION), not the file's $expected"
  version_file="$work/stale/runner/engine/version.txt"
  [[ $(cat "$version_file" 2>/dev/null) == "$expected" ]] ||
    fail "the engine's version file holds '$(cat "$version_file" 2>/dev/null)', not $expected"
  # The next version's, for the update tests, is the next version's.
  next="${expected%.*}.$((${expected##*.} + 1))"
  [[ $(cat "$work/stale/packaging/versions/$next/engine/version.txt" 2>/dev/null) == "$next" ]] ||
    fail "the engine version file of $next holds" \
      "'$(cat "$work/stale/packaging/versions/$next/engine/version.txt" 2>/dev/null)'"
  # A plain configure, as a packager's, trusts no key.
  [[ -z $(cached stale UPDATER_TRUSTED_SIGNING_KEY) && -z $(cached stale UPDATE_SIGNING_PUBLIC_KEY) ]] ||
    fail "a plain configure trusts $(cached stale UPDATER_TRUSTED_SIGNING_KEY)$(cached stale UPDATE_SIGNING_PUBLIC_KEY)"
else
  fail "the configure failed:"$'\n'"$(tail -20 "$work/stale.out")"
fi

development=$(openssl pkey -in "$source_dir/packaging/keys/development.pem" -pubout -outform DER | tail -c 32 |
  od -An -v -tx1 | tr -d ' \n')
release=${test_public_key^^}
# NAME, options, the key trusted ("error" when the configure must fail).
cases=(
  "development|-DUPDATER_TRUST_DEVELOPMENT_KEY=ON|$development"
  "release|-DUPDATE_SIGNING_PUBLIC_KEY=$release|$test_public_key"
  "old_default|-DUPDATE_SIGNING_PUBLIC_KEY=$development|"
  "both|-DUPDATER_TRUST_DEVELOPMENT_KEY=ON -DUPDATE_SIGNING_PUBLIC_KEY=$release|error"
  "not_a_key|-DUPDATE_SIGNING_PUBLIC_KEY=1234|error"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name options trusted <<<"$case"
  read -ra arguments <<<"$options"
  if configure "$name" "${arguments[@]}"; then
    [[ $trusted != error ]] || { fail "$name: the configure did not fail"; continue; }
    [[ $(cached "$name" UPDATER_TRUSTED_SIGNING_KEY) == "$trusted" ]] ||
      fail "$name: the build trusts '$(cached "$name" UPDATER_TRUSTED_SIGNING_KEY)', not '$trusted'"
  else
    [[ $trusted == error ]] || fail "$name: the configure failed:"$'\n'"$(tail -20 "$work/$name.out")"
  fi
done
grep -q "This build trusts the development signing key" "$work/development.out" ||
  fail "the development key's configure gave no warning"
grep -q "UPDATE_SIGNING_PUBLIC_KEY named the development key" "$work/old_default.out" ||
  fail "an old default's configure gave no warning"
finish "configure"
