#!/usr/bin/env bash
# Makes built programs trust another update signing key:
#
#   scripts/stamp-signing-key.sh KEY FILE...
#
# KEY is the Ed25519 public key, 64 hexadecimal digits. Each FILE (the setup
# program, the updater, libapp.so: whatever links the updater's package
# checks) holds the key it trusts in one slot after the tag
# "OVELIN-SIGNING-KEY-SLOT" (updater/policy/signing_key.h); the key is
# written there in place. A FILE without exactly one slot is refused. The
# tests use it for copies of the build's programs that trust the tests' own
# key; a release build names its key when it is configured instead.
set -euo pipefail

usage() {
  echo "usage: $0 KEY FILE..." >&2
  exit 2
}

(($# >= 2)) || usage
key=${1,,}
shift
[[ $key =~ ^[0-9a-f]{64}$ ]] || { echo "not an Ed25519 public key (64 hexadecimal digits): $key" >&2; exit 2; }
tag=OVELIN-SIGNING-KEY-SLOT
for file in "$@"; do
  offsets=$(LC_ALL=C grep -obUaF -- "$tag" "$file" | cut -d : -f 1) || true
  count=$(grep -c . <<<"$offsets" || true)
  ((count == 1)) || { echo "$file holds $count signing key slots, not one" >&2; exit 1; }
  # The tag's terminating zero, then the key's 64 digits.
  printf '%s' "$key" | dd of="$file" bs=1 seek=$((offsets + ${#tag} + 1)) conv=notrunc status=none
done
