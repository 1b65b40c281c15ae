#!/usr/bin/env bash
# The first install of the desktop program into an install root:
#
#   scripts/install.sh PREFIX [PACKAGE] [--build DIR] [--allow-downgrade] [--trust-key HEX]
#
# PACKAGE (OvelinDareduziv-V.tar.gz with its .sig beside it) is installed by
# the build's own setup program, which verifies it as every update is
# verified: PREFIX/app/V, PREFIX/current, the launcher PREFIX/ovelin_dareduziv,
# the update service's unit (written, not enabled), the icon and the menu
# entry. Setup keeps the version a running program was started from. Without
# PACKAGE the build is packaged first (scripts/make-package.sh, its
# APP_VERSION, the development key, which the build trusts only when
# configured with -DUPDATER_TRUST_DEVELOPMENT_KEY=ON). DIR is the configured
# build, by default build/release. --allow-downgrade installs a version older
# than the current one; HEX makes the setup program trust that Ed25519 public
# key instead of the build's (a test's own packages). The exit status is
# setup's (0 installed; 1 bad arguments, a root with a control character
# among them; 2 not verified; 3 a refused archive, or one whose program
# reports another version; 4 a write failed, or a root of another user; 5
# another setup runs; 6 a downgrade refused). What setup did and why (its
# log: an update service it could not register with a user manager that
# does not run, say) is printed either way; what the programs it ran wrote
# (systemctl's errors) only when it failed.
# Uninstalling: PREFIX/app/V/ovelin_dareduziv_setup --uninstall (0 removed;
# 1 not an install root; 4 something could not be removed; 5 another setup
# runs; 7 a program of the install runs: quit it first).
set -euo pipefail

usage() {
  echo "usage: $0 PREFIX [PACKAGE] [--build DIR] [--allow-downgrade] [--trust-key HEX]" >&2
  exit 2
}

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build="$source_dir/build/release"
positional=()
setup_options=()
trust_key=""
while (($#)); do
  case "$1" in
    --build) (($# >= 2)) || usage; build=$2; shift 2 ;;
    --allow-downgrade) setup_options+=(--allow-downgrade); shift ;;
    --trust-key) (($# >= 2)) || usage; trust_key=$2; shift 2 ;;
    -*) usage ;;
    *) positional+=("$1"); shift ;;
  esac
done
((${#positional[@]} >= 1 && ${#positional[@]} <= 2)) || usage
root=$(realpath -m -- "${positional[0]}")
setup="$build/updater/ovelin_dareduziv_setup"
[[ -x $setup ]] || { echo "no setup program in $build (build ovelin_dareduziv_setup)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ -n $trust_key ]]; then
  cp -- "$setup" "$work/ovelin_dareduziv_setup"
  setup="$work/ovelin_dareduziv_setup"
  "$source_dir/scripts/stamp-signing-key.sh" "$trust_key" "$setup"
fi
if ((${#positional[@]} == 2)); then
  package=$(realpath -- "${positional[1]}")
else
  version=$(sed -n 's/^APP_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt" | head -n 1)
  "$source_dir/scripts/make-package.sh" "$version" "$work" --build "$build" ${trust_key:+--trust-key "$trust_key"} >/dev/null
  package="$work/OvelinDareduziv-$version.tar.gz"
fi
[[ -f $package && -f $package.sig ]] || { echo "no package or no signature at $package" >&2; exit 2; }

# The version the package says it is; setup checks that it says so.
# Only the first entry is read: a damaged archive is setup's to refuse.
version=$( (tar --occurrence=1 -xzOf "$package" package.json 2>/dev/null || true) |
  sed -n 's/.*"version":"\([^"]*\)".*/\1/p')
[[ -n $version ]] || { echo "$package names no version" >&2; exit 3; }
signature=$(od -An -v -tx1 "$package.sig" | tr -d ' \n')

# Setup's log lines without their time and process.
setup_said() {
  [[ -f $work/setup.log ]] || return 0
  tr -d '\r' <"$work/setup.log" | sed 's/^[0-9T:Z-]* \[[0-9]*\] /  /'
}
status=0
"$setup" --root "$root" --version "$version" --signature "$signature" --log "$work/setup.log" "${setup_options[@]}" \
  3<"$package" 2>"$work/setup.err" || status=$?
if ((status != 0)); then
  echo "setup of $version into $root failed (exit $status):" >&2
  setup_said >&2
  if [[ -s $work/setup.err ]]; then
    echo "what it ran said:" >&2
    sed 's/^/  /' "$work/setup.err" >&2
  fi
  exit "$status"
fi
setup_said
echo "installed $version into $root: start $root/ovelin_dareduziv"
