#!/usr/bin/env bash
# The program's memory over many dictations: the desktop run dictates the
# short passage N times in a row (scripts/run-desktop.sh --measure N) and
# the program's and its engine's resident memory (VmRSS) and their heaps'
# share of it (the anonymous private memory of smaps_rollup) are read every
# few seconds from /proc; the run prints them after each dictation (the
# last reading before the next press) with the growth from the first
# dictation to the last.
# Work that does not grow (the same passage each time) should leave both
# flat once the first dictations have warmed what they warm.
#
#   ./scripts/measure-desktop-memory.sh --build DIR [--dictations N] [--work WORK]
#                                       [--installed ROOT] [--every SECONDS]
#
# DIR must hold a built runner_desktop_run. N is 30 by default; WORK is
# DIR/desktop-memory by default; --installed: the program installed in ROOT
# (scripts/install.sh), started by its launcher; samples every 5 s by
# default. The samples are kept in WORK/memory.tsv.
set -euo pipefail
cd "$(dirname "$0")/.."

build=""
dictations=30
work=""
every=5
extra=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --dictations) dictations="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --every) every="$2"; shift 2 ;;
    --installed) extra+=("$1" "$2"); shift 2 ;;
    *) echo "usage: $0 --build DIR [--dictations N] [--work WORK] [--installed ROOT] [--every SECONDS]" >&2
       exit 2 ;;
  esac
done
[[ -n "${build}" ]] || { echo "usage: $0 --build DIR ..." >&2; exit 2; }
work="${work:-${build}/desktop-memory}"
mkdir -p "${work}"
work="$(cd "${work}" && pwd)"
samples="${work}/memory.tsv"
echo "Machine: $(nproc) cores; before the run: $(uptime)"

./scripts/run-desktop.sh --build "${build}" --work "${work}" --passage short --target gtk \
  --measure "${dictations}" "${extra[@]}" >"${work}/run.out" 2>&1 &
run=$!

# The run's program and engine: processes whose environment names the
# run's work folder (their user folders lie below it).
ours() {
  local pid exe
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    exe="$(readlink "/proc/${pid}/exe" 2>/dev/null || true)"
    case "${exe}" in
      */ovelin_dareduziv | */corvane) ;;
      *) continue ;;
    esac
    if tr '\0' '\n' <"/proc/${pid}/environ" 2>/dev/null | grep -q "=${work}/"; then
      echo "${pid} ${exe##*/}"
    fi
  done
}
# Resident and anonymous private memory in KiB.
reading() {
  local pid="$1" rss anon
  rss="$(awk '/^VmRSS:/ { print $2 }' "/proc/${pid}/status" 2>/dev/null || true)"
  anon="$(awk '/^Anonymous:/ { print $2 }' "/proc/${pid}/smaps_rollup" 2>/dev/null || true)"
  echo "${rss:-0} ${anon:-0}"
}

printf 'seconds\tdictations\tprocess\trss_kib\tanonymous_kib\n' >"${samples}"
started=${SECONDS}
while kill -0 "${run}" 2>/dev/null; do
  done_count=$(grep -c "hotkey down" "${work}/run.out" 2>/dev/null || true)
  while read -r pid name; do
    [[ -n "${pid}" ]] || continue
    read -r rss anon <<<"$(reading "${pid}")"
    printf '%d\t%d\t%s\t%s\t%s\n' $((SECONDS - started)) "${done_count:-0}" "${name}" "${rss}" "${anon}" >>"${samples}"
  done <<<"$(ours)"
  sleep "${every}"
done
status=0
wait "${run}" || status=$?
grep -E "Measured over|first press|warm presses|Desktop run" "${work}/run.out" || true

# The last sample of each process at each dictation count.
awk -F'\t' 'NR > 1 { last[$3 "\t" $2] = $4 "\t" $5; names[$3] = 1; if ($2 > top) top = $2 }
  END {
    for (name in names) {
      first = ""; prev = "";
      printf "%s (MiB, resident / anonymous, after each dictation):\n", name;
      for (d = 1; d <= top; ++d) {
        key = name "\t" d;
        if (!(key in last)) continue;
        split(last[key], v, "\t");
        printf "  %3d  %7.1f  %7.1f\n", d, v[1] / 1024, v[2] / 1024;
        if (first == "") { first_rss = v[1]; first_anon = v[2]; first = d }
        last_rss = v[1]; last_anon = v[2]; last_d = d;
      }
      if (first != "" && last_d > first) {
        printf "  growth from dictation %d to %d: resident %+.1f MiB, anonymous %+.1f MiB (%+.2f MiB a dictation)\n",
          first, last_d, (last_rss - first_rss) / 1024, (last_anon - first_anon) / 1024,
          (last_anon - first_anon) / 1024 / (last_d - first);
      }
    }
  }' "${samples}"
echo "After the run: $(uptime)"
exit "${status}"
