#!/usr/bin/env bash
# Regenerates the voice-activity test fixture in corvane/tests/audio/data/:
#
#   vad_sentence.wav        one spoken sentence (espeak-ng), 16 kHz mono
#                           16-bit, with digital silence before and after;
#   vad_sentence_probs.txt  the speech probability of every 512-sample frame
#                           of it, computed by ONNX Runtime (npm
#                           onnxruntime-node, installed into a temporary
#                           folder) on the published, unconverted model, so
#                           the engine's own inference is checked against an
#                           independent runtime.
#
# Needs espeak-ng, node with npm, and /usr/bin/python3 with python3-onnx and
# numpy. The tests only read the two files; they never run this.
set -euo pipefail
cd "$(dirname "$0")/.."

SENTENCE="The patient reports mild chest pain since yesterday morning."
ORT_VERSION=1.31.1
LEAD_SAMPLES=10240    # 0.64 s of silence before the sentence
TRAIL_SAMPLES=25600   # 1.6 s after it: deep enough for a hard pause
OUT=corvane/tests/audio/data

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

espeak-ng -v en-us -s 160 -w "$work/spoken.wav" "$SENTENCE"
/usr/bin/python3 scripts/make-vad-model.py --output "$work/converted.onnx" --original-output "$work/original.onnx"

# To 16 kHz with a windowed-sinc interpolator, then the silence around it.
/usr/bin/python3 - "$work/spoken.wav" "$OUT/vad_sentence.wav" "$LEAD_SAMPLES" "$TRAIL_SAMPLES" <<'PY'
import sys, wave
import numpy as np

source, target, lead, trail = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
with wave.open(source, "rb") as w:
    assert w.getnchannels() == 1 and w.getsampwidth() == 2
    rate = w.getframerate()
    x = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)

out_rate = 16000
half_taps = 32
cutoff = 0.45 * out_rate / rate  # cycles per input sample, below the new Nyquist
count = int(len(x) * out_rate // rate)
t = np.arange(count) * (rate / out_rate)
base = np.floor(t).astype(np.int64)
y = np.zeros(count)
for offset in range(-half_taps + 1, half_taps + 1):
    k = base + offset
    d = t - k
    window = 0.5 + 0.5 * np.cos(np.pi * d / half_taps)
    h = 2 * cutoff * np.sinc(2 * cutoff * d) * window
    valid = (k >= 0) & (k < len(x))
    y += np.where(valid, x[np.clip(k, 0, len(x) - 1)] * h, 0.0)
pcm = np.clip(np.round(y), -32768, 32767).astype("<i2")
pcm = np.concatenate([np.zeros(lead, "<i2"), pcm, np.zeros(trail, "<i2")])
with wave.open(target, "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(out_rate)
    w.writeframes(pcm.tobytes())
PY

# The reference probabilities, frame by frame with the model's 64-sample
# context and recurrent state, as the engine feeds it.
mkdir -p "$work/ort"
(cd "$work/ort" && npm install --silent --no-audit --no-fund --ignore-scripts "onnxruntime-node@$ORT_VERSION" >/dev/null)
cat > "$work/ort/score.js" <<'JS'
const fs = require('fs');
const ort = require('onnxruntime-node');
(async () => {
  const [model, wav] = process.argv.slice(2);
  const bytes = fs.readFileSync(wav);
  const pcm = new Int16Array(bytes.buffer, bytes.byteOffset + 44, (bytes.length - 44) / 2);
  const session = await ort.InferenceSession.create(model, {
    intraOpNumThreads: 1, interOpNumThreads: 1, executionProviders: ['cpu'], logSeverityLevel: 3,
  });
  let state = new ort.Tensor('float32', new Float32Array(256), [2, 1, 128]);
  const sr = new ort.Tensor('int64', BigInt64Array.from([16000n]), []);
  let context = new Float32Array(64);
  for (let start = 0; start + 512 <= pcm.length; start += 512) {
    const row = new Float32Array(576);
    row.set(context, 0);
    for (let i = 0; i < 512; ++i) row[64 + i] = pcm[start + i] / 32768.0;
    const result = await session.run({input: new ort.Tensor('float32', row, [1, 576]), state, sr});
    state = result.stateN;
    context = row.slice(576 - 64);
    console.log(result.output.data[0].toFixed(6));
  }
})();
JS
node "$work/ort/score.js" "$work/original.onnx" "$OUT/vad_sentence.wav" > "$work/probs.txt"

# Each frame's label from the signal itself: silence (digital zero before
# the sentence, or from 160 ms after it), voiced (RMS at least 0.02 of full
# scale) or other; and the sentence's length from its first to its last
# audible sample.
/usr/bin/python3 - "$OUT/vad_sentence.wav" "$work/probs.txt" "$OUT/vad_sentence_probs.txt" "$SENTENCE" "$ORT_VERSION" <<'PY'
import sys, wave
import numpy as np

wav, probs_path, target, sentence, ort_version = sys.argv[1:6]
with wave.open(wav, "rb") as w:
    pcm = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0
probs = [line.strip() for line in open(probs_path) if line.strip()]
audible = np.nonzero(np.abs(pcm) > 100 / 32768.0)[0]
voiced_ms = int(round((audible[-1] - audible[0] + 1) * 1000 / 16000))
with open(target, "w") as out:
    out.write("# Speech probability of each 512-sample frame of vad_sentence.wav (\"%s\"),\n" % sentence)
    out.write("# from onnxruntime-node %s on silero_vad_op18_ifless.onnx. Regenerate with\n" % ort_version)
    out.write("# scripts/make-vad-fixture.sh.\n")
    out.write("voiced_ms %d\n" % voiced_ms)
    for index, prob in enumerate(probs):
        frame = pcm[index * 512:(index + 1) * 512]
        if not frame.any():
            # Digital zero: leading and trailing silence, but not the gaps
            # between words nor the model's release just after the sentence.
            outside = (index + 1) * 512 <= audible[0] or index * 512 >= audible[-1] + 5 * 512
            label = "silence" if outside else "other"
        elif np.sqrt(np.mean(frame * frame)) >= 0.02:
            label = "voiced"
        else:
            label = "other"
        out.write("%d %s %s\n" % (index, prob, label))
PY
echo "make-vad-fixture: wrote $OUT/vad_sentence.wav and $OUT/vad_sentence_probs.txt"
