#!/usr/bin/env bash
# Synthesises a dictated passage for the main job with espeak-ng: one WAV of
# the whole passage and, beside it, the transcript script the development
# recognition proxy replays (devproxy/replay_script.h gives its
# form).
#
#   ./scripts/make-passage.sh NAME OUTDIR
#
# reads scripts/passage/NAME.txt (one stretch of speech a line, the words as
# spoken; blank lines and '#' lines skipped) and writes OUTDIR/NAME.wav and
# OUTDIR/NAME.script, and each stretch alone as OUTDIR/NAME.K.wav (K from
# 1). Two annotations carry end-of-turn revisions into the script, never
# into the speech:
#   word{early}      the first partials carry "early" in the word's place and
#                    a later partial replaces it (typed, then withdrawn)
#   words => final   the stretch's final transcript, as the recogniser
#                    writes it, sent when the stretch's turn ends
#   ... || cut ...   at the line's end: the stretch ends as a forced cut, the
#                    shadow's verdict in the script's cut form, written as
#                    the stretch's cut line
# A malformed annotation stops the script with an error naming its line. Each stretch is spoken on its own and trimmed to its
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

# The stretches as spoken, their early words and finals, checked first.
python3 - "${source_file}" "${work}" <<'PY'
import json
import re
import sys

source, work = sys.argv[1], sys.argv[2]
WORD = re.compile(r"^([^{}]+)(?:\{([^{}\s]+)\})?$")
count = 0
for number, line in enumerate(open(source, encoding="utf-8"), start=1):
    line = line.split("#", 1)[0].strip()
    if not line:
        continue
    def fail(why):
        sys.exit(f"{source} line {number}: {why}")
    line, bars, cut = line.partition("||")
    cut = " ".join(cut.split())
    if bars and cut != "cut" and not cut.startswith("cut "):
        fail(f"\"|| {cut}\" is not a cut annotation")
    spoken, arrow, final = line.partition("=>")
    final = " ".join(final.split())
    if arrow and not final:
        fail("\"=>\" without a final")
    if "=>" in final or "{" in final or "}" in final:
        fail("a final holds an annotation")
    words = []
    for token in spoken.split():
        match = WORD.match(token)
        if not match:
            fail(f"\"{token}\" is not a word or a word{{early}}")
        words.append({"word": match.group(1), "early": match.group(2) or ""})
    if not words:
        fail("a stretch without spoken words")
    count += 1
    with open(f"{work}/stretch-{count}.txt", "w", encoding="utf-8") as out:
        out.write(" ".join(w["word"] for w in words) + "\n")
    with open(f"{work}/stretch-{count}.json", "w", encoding="utf-8") as out:
        json.dump({"words": words, "final": final or None, "cut": cut or None}, out)
if count == 0:
    sys.exit(f"{source} has no stretch")
with open(f"{work}/count", "w") as out:
    out.write(str(count))
PY
n="$(cat "${work}/count")"
for k in $(seq 1 "${n}"); do
  # A steady voice and rate; no punctuation reaches the synthesiser, so a
  # stretch has no long pause inside it.
  espeak-ng -v en-us -s 150 -w "${work}/stretch-${k}.wav" -f "${work}/stretch-${k}.txt"
done
python3 - "${work}" "${n}" "${out}/${name}.wav" "${out}/${name}.script" <<'PY'
import json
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
    annotated = json.load(open(f"{work}/stretch-{k}.json", encoding="utf-8"))
    stretches.append((bytes(frames[2 * start:2 * end]), (end - start) * 1000.0 / rate, annotated))

def silence(ms):
    return b"\0\0" * int(rate * ms / 1000)

with wave.open(wav_path, "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(silence(LEAD_MS))
    for k, (audio, _, _) in enumerate(stretches):
        if k:
            w.writeframes(silence(GAP_MS))
        w.writeframes(audio)
    w.writeframes(silence(TAIL_MS))

# Each stretch also on its own, with the same lead-in and tail, for a run
# that plays them one at a time with work between them.
for k, (audio, _, _) in enumerate(stretches, start=1):
    with wave.open(wav_path[:-len(".wav")] + f".{k}.wav", "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(silence(LEAD_MS) + audio + silence(TAIL_MS))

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
    for _, length_ms, annotated in stretches:
        s.write("stretch\n")
        if annotated["final"]:
            s.write(f"final {annotated['final']}\n")
        words = [w["word"] for w in annotated["words"]]
        weights = [len(word) + 1 for word in words]
        total = sum(weights)
        done = 0
        pending = []
        for entry, weight, ends in zip(annotated["words"], weights, segment_ends(words)):
            done += weight
            pending.append(entry)
            if ends:
                for w in pending:
                    early = f" early {w['early']}" if w["early"] else ""
                    s.write(f"{round(length_ms * done / total)} {w['word']}{early}\n")
                pending = []
        if annotated["cut"]:
            s.write(f"{annotated['cut']}\n")
total_ms = LEAD_MS + sum(l for _, l, _ in stretches) + GAP_MS * (len(stretches) - 1) + TAIL_MS
print(f"passage {wav_path}: {len(stretches)} stretches, {sum(len(a['words']) for _, _, a in stretches)} words, "
      f"{total_ms / 1000:.1f} s at {rate} Hz")
PY
