# What the packaging tests share: a work folder removed at the end, failures
# counted rather than ending the test at the first, and the verdict.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The test's own signing key: its packages are signed with it and their
# programs, and the setup that installs the first, trust it (whatever key
# the build was configured with).
openssl genpkey -algorithm ed25519 -out "$work/test-key.pem" 2>/dev/null
test_public_key=$(openssl pkey -in "$work/test-key.pem" -pubout -outform DER | tail -c 32 | od -An -v -tx1 | tr -d ' \n')
signing=(--key "$work/test-key.pem" --trust-key "$test_public_key")
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# finish NAME: exit 1 when anything failed.
finish() {
  if ((failures > 0)); then
    echo "$1: $failures failure(s)" >&2
    exit 1
  fi
  echo "$1: ok"
}
