#!/usr/bin/env bash
# The version a build carries is the one app/CMakeLists.txt says, also in a
# build folder configured before the file changed: a configure over a cache
# that holds another version takes the file's, for the cache the scripts
# read (install.sh, make-package.sh) and for the engine's version file.
#
#   app_version_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
source "$(dirname "$0")/checks.sh"

expected=$(sed -n 's/^set(APP_VERSION "\([^"]*\)")$/\1/p' "$source_dir/app/CMakeLists.txt")
[[ -n $expected ]] || { fail "app/CMakeLists.txt sets no APP_VERSION"; finish "app version"; }
# The cache of an earlier configure, made when the file said 0.0.1.
build="$work/build"
cmake -S "$source_dir" -B "$build" -G Ninja -DAPP_VERSION=0.0.1 -DCORVANE_BENCH=OFF >"$work/configure.out" 2>&1 ||
  { fail "the configure failed:"$'\n'"$(tail -20 "$work/configure.out")"; finish "app version"; }
cached=$(sed -n 's/^APP_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ $cached == "$expected" ]] || fail "the cache holds APP_VERSION $cached, not the file's $expected"
version_file=$(find "$build" -path '*/engine/version.txt' -print -quit)
[[ -n $version_file && $(cat "$version_file") == "$expected" ]] ||
  fail "the engine's version file holds '$(cat "$version_file" 2>/dev/null)', not $expected"
finish "app version"
