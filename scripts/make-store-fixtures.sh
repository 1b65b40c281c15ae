#!/usr/bin/env bash
# Makes the golden records of the app's local database from the schema and
# the JSON cases under app/tests/store/fixtures/, with flatc (an independent
# FlatBuffers writer), into app/tests/store/fixtures/records/*.bin. The bytes
# are committed; the tests only read them. Two records are patched after
# flatc wrote them: one whose transcript holds a byte that is not UTF-8.
set -euo pipefail
cd "$(dirname "$0")/../app/tests/store/fixtures"
out=records
rm -rf "$out"
mkdir -p "$out"

table_for() {
  case "$1" in
    hotkey*) echo HotkeyBindingEntity ;;
    auth*) echo AuthStorageEntity ;;
    analytics*) echo AnalyticsEventEntity ;;
    session*) echo DareduzivSessionEntity ;;
    macro*) echo MacroEntity ;;
    profile*) echo UserProfileEntity ;;
    enrichment*) echo DictionaryEnrichmentEntity ;;
    preference*) echo UserPreferenceEntity ;;
    tour*) echo TourProgressEntity ;;
    milestone*) echo OnboardingMilestoneEntity ;;
    *) echo "no table for $1" >&2; exit 1 ;;
  esac
}

for json in cases/*.json; do
  name=$(basename "$json" .json)
  schema=store_records.fbs
  namespace=fixture
  # A boolean byte of 2 can only be written through a byte-typed field.
  if [ "$name" = hotkey_flag_two ]; then
    schema=hotkey_raw_flag.fbs
    namespace=fixture_raw
  fi
  # Values given in the case are written even when they equal the default,
  # as our writer writes every non-nullable value.
  flatc --no-warnings --binary --force-defaults --root-type "$namespace.$(table_for "$name")" -o "$out" "$schema" "$json"
done

# One byte of the transcript becomes 0xFF, which no UTF-8 text holds.
python3 - "$out/session_not_utf8.bin" <<'PY'
import sys
path = sys.argv[1]
data = open(path, 'rb').read()
marker = b'PATCH_ME_UTF8'
assert data.count(marker) == 1
open(path, 'wb').write(data.replace(marker, b'\xff' + marker[1:]))
PY
ls "$out"
