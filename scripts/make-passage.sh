#!/usr/bin/env bash
# Synthesises a dictated passage for the main job with espeak-ng: one WAV of
# the whole passage and, beside it, the transcript script the development
# recognition proxy replays (devproxy/replay_script.h gives its
# form).
#
#   ./scripts/make-passage.sh NAME OUTDIR
#
# reads scripts/passage/NAME.txt (one stretch of speech a line, the words as
# spoken; blank lines and '#' lines skipped; a line may end with "|| cut ..."
# when its stretch ends as a forced cut, the shadow's verdict in the
# script's cut form, which goes into the script as the stretch's cut line
# and is not spoken) and writes OUTDIR/NAME.wav and
# OUTDIR/NAME.script. Each stretch is spoken on its own and trimmed to its
# audible part; the WAV is a lead-in of silence, then the stretches with a
# pause between them. A segment's end time is its share of the stretch's
# length, by letters, and every word of the segment falls due then. Nothing
# here is committed: the expected formatted text,
# scripts/passage/NAME.expected.txt, is.
set -euo pipefail
if [[ $# -ne 2 ]]; then
  echo "usage: $0 NAME OUTDIR" >&2
  exit 2
fi
name="$1"
out="$2"
source_file="$(cd "$(dirname "$0")" && pwd)/passage/${name}.txt"
if [[ ! -f "${source_file}" ]]; then
  echo "no passage ${source_file}" >&2
  exit 2
fi
mkdir -p "${out}"
work="$(mktemp -d -t corvane-passage.XXXXXX)"
trap 'rm -rf "${work}"' EXIT

n=0
while IFS= read -r line || [[ -n "${line}" ]]; do
  line="${line%%#*}"
  line="$(echo "${line}" | tr -s '[:space:]' ' ' | sed 's/^ //; s/ $//')"
  [[ -z "${line}" ]] && continue
  n=$((n + 1))
  cut=""
  if [[ "${line}" == *"||"* ]]; then
    cut="$(echo "${line#*||}" | sed 's/^ //')"
    line="$(echo "${line%%||*}" | sed 's/ $//')"
    if [[ "${cut}" != cut\ * && "${cut}" != "cut" ]]; then
      echo "${source_file}: stretch ${n}: \"|| ${cut}\" is not a cut annotation" >&2
      exit 2
    fi
  fi
  printf '%s\n' "${cut}" >"${work}/cut-${n}.txt"
  printf '%s\n' "${line}" >"${work}/stretch-${n}.txt"
  # A steady voice and rate; no punctuation reaches the synthesiser, so a
  # stretch has no long pause inside it.
  espeak-ng -v en-us -s 150 -w "${work}/stretch-${n}.wav" -f "${work}/stretch-${n}.txt"
done <"${source_file}"
if [[ ${n} -eq 0 ]]; then
  echo "${source_file} has no stretch" >&2
  exit 2
fi

python3 - "${work}" "${n}" "${out}/${name}.wav" "${out}/${name}.script" <<'PY'
import sys
import wave

work, count, wav_path, script_path = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
LEAD_MS = 1500       # silence before the first stretch
GAP_MS = 1600        # silence between stretches: well past a turn's end
TAIL_MS = 300
AUDIBLE = 300        # sample magnitude that counts as sound when trimming

rate = None
stretches = []
for k in range(1, count + 1):
    with wave.open(f"{work}/stretch-{k}.wav", "rb") as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2:
            sys.exit("espeak-ng did not write 16-bit mono audio")
        if rate is None:
            rate = w.getframerate()
        elif rate != w.getframerate():
            sys.exit("espeak-ng changed its sample rate")
        frames = w.readframes(w.getnframes())
    samples = memoryview(frames).cast("h")
    loud = [i for i in range(len(samples)) if abs(samples[i]) >= AUDIBLE]
    if not loud:
        sys.exit(f"stretch {k} is silent")
    start, end = loud[0], loud[-1] + 1
    words = open(f"{work}/stretch-{k}.txt").read().split()
    cut = open(f"{work}/cut-{k}.txt").read().strip()
    stretches.append((bytes(frames[2 * start:2 * end]), (end - start) * 1000.0 / rate, words, cut))

def silence(ms):
    return b"\0\0" * int(rate * ms / 1000)

with wave.open(wav_path, "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(silence(LEAD_MS))
    for k, (audio, _, _, _) in enumerate(stretches):
        if k:
            w.writeframes(silence(GAP_MS))
        w.writeframes(audio)
    w.writeframes(silence(TAIL_MS))

# The whole-turn models deliver stable segments of several words, not word by
# word: a segment here runs up to a spoken mark ("comma", "full stop") or the
# stretch's end, and all its words fall due when the segment's audio ends.
MARKS = {("comma",), ("full", "stop")}

def segment_ends(words):
    ends = []
    for i in range(len(words)):
        last = i + 1 == len(words)
        ends.append(last or any(tuple(w.lower() for w in words[i + 1 - len(m):i + 1]) == m for m in MARKS))
    return ends

with open(script_path, "w") as s:
    s.write("# Made by scripts/make-passage.sh from the passage text; replayed by corvane_replay_proxy.\n")
    for _, length_ms, words, cut in stretches:
        s.write("stretch\n")
        weights = [len(word) + 1 for word in words]
        total = sum(weights)
        done = 0
        pending = []
        for word, weight, ends in zip(words, weights, segment_ends(words)):
            done += weight
            pending.append(word)
            if ends:
                for w in pending:
                    s.write(f"{round(length_ms * done / total)} {w}\n")
                pending = []
        if cut:
            s.write(f"{cut}\n")
total_ms = LEAD_MS + sum(l for _, l, _, _ in stretches) + GAP_MS * (len(stretches) - 1) + TAIL_MS
print(f"passage {wav_path}: {len(stretches)} stretches, {sum(len(w) for _, _, w, _ in stretches)} words, "
      f"{total_ms / 1000:.1f} s at {rate} Hz")
PY
