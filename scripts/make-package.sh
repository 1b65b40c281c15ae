#!/usr/bin/env bash
# Makes the update package of one version from a build:
#
#   scripts/make-package.sh VERSION OUT [--key PEM] [--build DIR] [--add FILE]... [--trust-key HEX]
#
# The build's version folder (its install rules, stripped) goes into a
# gzip-compressed tar whose first entry is package.json: the product, the
# upgrade code and VERSION the updater checks, and the build's settings.
# VERSION is the version the folder's program reports (its version library,
# lib/libapp_version.so, and engine/version.txt): the build's APP_VERSION,
# or one of the two versions after it whose programs the build makes for
# the update tests (packaging/versions/V); any other VERSION, or a folder
# whose program reports another version, is refused, and so is one whose
# engine fails its bundle self-test (corvane --bundle-self-test).
# Beside it in OUT: the Ed25519 signature of the archive's bytes (.sig, 64
# bytes) and its SHA-256 (.sha256, as sha256sum writes it); the digest is
# also printed. PEM is the signing key, by default the development key
# (packaging/keys/development.pem), which only a build configured with
# -DUPDATER_TRUST_DEVELOPMENT_KEY=ON trusts; a key the build does not trust
# is warned of. DIR is the configured build, by default build/release. Each
# FILE is also put at the top of the version folder (a test's fixture).
# HEX (an Ed25519 public key) makes the package's programs trust that key
# instead of the build's (scripts/stamp-signing-key.sh): a test's own.
set -euo pipefail

usage() {
  echo "usage: $0 VERSION OUT [--key PEM] [--build DIR] [--add FILE]... [--trust-key HEX]" >&2
  exit 2
}

source_dir=$(cd "$(dirname "$0")/.." && pwd)
key="$source_dir/packaging/keys/development.pem"
build="$source_dir/build/release"
positional=()
added=()
trust_key=""
while (($#)); do
  case "$1" in
    --key) (($# >= 2)) || usage; key=$2; shift 2 ;;
    --trust-key) (($# >= 2)) || usage; trust_key=${2,,}; shift 2 ;;
    --build) (($# >= 2)) || usage; build=$2; shift 2 ;;
    --add) (($# >= 2)) || usage; added+=("$2"); shift 2 ;;
    -*) usage ;;
    *) positional+=("$1"); shift ;;
  esac
done
((${#positional[@]} == 2)) || usage
version=${positional[0]}
out=${positional[1]}
# The version text the updater parses: three groups of at most five digits.
[[ $version =~ ^[0-9]{1,5}\.[0-9]{1,5}\.[0-9]{1,5}$ ]] || { echo "not a version: $version" >&2; exit 2; }
[[ -f $build/CMakeCache.txt ]] || { echo "no configured build in $build" >&2; exit 2; }
[[ -r $key ]] || { echo "no key at $key" >&2; exit 2; }
for file in "${added[@]}"; do
  [[ -f $file && $(basename "$file") != package.json ]] || { echo "cannot add $file" >&2; exit 2; }
done

cache_value() {
  sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" | head -n 1
}
trusted=${trust_key:-$(cache_value UPDATER_TRUSTED_SIGNING_KEY)}
signer=$(openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | od -An -v -tx1 | tr -d ' \n')
if [[ -z $trusted ]]; then
  echo "warning: the build in $build trusts no signing key (configure it with -DUPDATE_SIGNING_PUBLIC_KEY=<hex>):" \
    "its setup refuses every package" >&2
elif [[ $signer != "$trusted" ]]; then
  echo "warning: $key is not the key the package's programs trust ($trusted): their setup refuses it" >&2
fi
json_text() {
  # The values are build settings (printable ASCII); quotes and backslashes
  # are escaped all the same.
  local text=${1//\\/\\\\}
  printf '"%s"' "${text//\"/\\\"}"
}

# The build's own version, or a later one whose program it made.
own_version=$(cache_value APP_VERSION)
later="$build/packaging/versions/$version"
if [[ $version != "$own_version" ]] &&
  [[ ! -f $later/lib/libapp_version.so || ! -f $later/engine/version.txt ]]; then
  echo "the build in $build is version $own_version and has no program of version $version" \
    "(it makes those of $own_version and of the two versions after it)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder="$work/folder"
# An install writes the build's install_manifest.txt: installs from one
# build take turns.
flock "$build/.install.lock" cmake --install "$build" --prefix "$folder" --strip >/dev/null
if [[ $version != "$own_version" ]]; then
  cp -- "$later/lib/libapp_version.so" "$folder/lib/libapp_version.so"
  "$(cache_value CMAKE_STRIP)" --strip-unneeded "$folder/lib/libapp_version.so"
  cp -- "$later/engine/version.txt" "$folder/engine/version.txt"
fi
# What the folder's program says it is (updater/layout/program_version.h).
reported=$( (grep -aoE 'OVELIN-PROGRAM-VERSION=[0-9]{1,5}\.[0-9]{1,5}\.[0-9]{1,5}' \
  "$folder/lib/libapp_version.so" 2>/dev/null || true) | sed 's/^OVELIN-PROGRAM-VERSION=//' | sort -u | paste -sd ' ')
engine_version=$( (tr -d ' \t\r\n' <"$folder/engine/version.txt") 2>/dev/null || true)
if [[ $reported != "$version" || $engine_version != "$version" ]]; then
  echo "the program in $build reports version ${reported:-none} and its engine version file names" \
    "${engine_version:-none}, not $version: not packaged" >&2
  exit 2
fi
if [[ -n $trust_key ]]; then
  mapfile -t stamped < <(grep -rlaF OVELIN-SIGNING-KEY-SLOT "$folder")
  "$source_dir/scripts/stamp-signing-key.sh" "$trust_key" "${stamped[@]}"
fi
for file in "${added[@]}"; do cp -- "$file" "$folder/"; done
# The packaged engine's bundle self-test (its libraries, trust roots,
# models, defaults file and word lists), run where the package puts it: a
# folder whose engine fails it is not packaged.
if ! (cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" timeout 120 "$folder/engine/corvane" --bundle-self-test \
  </dev/null >"$work/self-test.out" 2>"$work/self-test.err"); then
  echo "the engine in $build fails its bundle self-test: not packaged" >&2
  sed 's/^/  /' "$work/self-test.err" >&2
  exit 2
fi

{
  printf '{"product":%s,"upgrade_code":%s,"version":%s,' "$(json_text "$(cache_value UPDATER_PRODUCT_ID)")" \
    "$(json_text "$(cache_value UPDATER_UPGRADE_CODE)")" "$(json_text "$version")"
  printf '"build":{"app_version":%s,"build_type":%s,"environment":%s,"signing_public_key":%s}}\n' \
    "$(json_text "$reported")" "$(json_text "$(cache_value CMAKE_BUILD_TYPE)")" \
    "$(json_text "$(cache_value APP_ENVIRONMENT)")" "$(json_text "$trusted")"
} >"$folder/package.json"

mkdir -p "$out"
name="OvelinDareduziv-$version.tar.gz"
package="$out/$name"
# package.json first, then the folder's other entries; owners and times
# are not the build machine's.
(cd "$folder" && find . -mindepth 1 -maxdepth 1 ! -name package.json -printf '%P\0' | sort -z) >"$work/entries"
tar -C "$folder" -cz --format=gnu --owner=0 --group=0 --numeric-owner --sort=name --mtime=@0 \
  -f "$work/$name" package.json --null -T "$work/entries"
openssl pkeyutl -sign -rawin -inkey "$key" -in "$work/$name" -out "$work/$name.sig"
mv "$work/$name" "$package"
mv "$work/$name.sig" "$package.sig"
digest=$(sha256sum "$package" | cut -d ' ' -f 1)
printf '%s  %s\n' "$digest" "$name" >"$package.sha256"
echo "$digest"
