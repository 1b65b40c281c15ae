#!/usr/bin/python3
"""Writes base/tests/data/matching_blocks_reference.json, the reference
alignments the matching-blocks tests and benchmark read.

Each case is a pair of sequences and the blocks Python's own difflib gives
for them: SequenceMatcher(None, a, b, autojunk=False).get_matching_blocks(),
without its closing empty block. difflib is an implementation independent of
ours, and `autojunk=False` with no junk function is the alignment the engine
wants (no element dropped as junk or as too frequent).

The sequences are the kinds the engine aligns:
  - "chars": the characters of two texts (a note and its edited copy);
  - "keys": the case-folded alignment keys of the characters (the position
    remap's elements), one string per character (written as one string
    when every key is one character);
  - "words": word lists (lower-cased words of a turn, or of a whole note).
The texts are generated clinical notes that do not repeat themselves,
edited the ways a clinician, the formatter or the recogniser edit text:
scattered word edits, edits at nearly every sentence, a moved paragraph, a
re-dictated passage, recasing; at sizes from a few hundred characters to
32 KB. Small random sequences over tiny alphabets add ties and repeats.

Run with Debian's interpreter (its difflib is the reference):

  /usr/bin/python3 scripts/make-matching-blocks-fixture.py [--output PATH] [--jobs N]

Everything is drawn from fixed seeds, so a run writes the same bytes. The
large character cases take difflib minutes; --jobs runs cases in parallel.
"""

import argparse
import difflib
import json
import multiprocessing
import os
import random
import re
import sys

OUTPUT = os.path.join(os.path.dirname(__file__), "..", "base", "tests", "data",
                      "matching_blocks_reference.json")

# ---- A clinical note that does not repeat itself -------------------------

COMPLAINTS = ["shortness of breath", "chest pain", "productive cough", "abdominal pain", "dizziness",
              "palpitations", "leg swelling", "fatigue", "headache", "back pain", "fever and chills",
              "nausea and vomiting", "dysuria", "joint pain", "syncope", "weight loss"]
CONDITIONS = ["hypertension", "type 2 diabetes", "atrial fibrillation", "COPD", "asthma", "chronic kidney disease",
              "hypothyroidism", "hyperlipidaemia", "heart failure", "osteoarthritis", "GERD", "depression",
              "obstructive sleep apnoea", "gout", "anaemia", "prior stroke"]
DRUGS = [("metformin", "mg", [500, 850, 1000]), ("ramipril", "mg", [2.5, 5, 10]),
         ("atorvastatin", "mg", [10, 20, 40, 80]), ("furosemide", "mg", [20, 40, 80]),
         ("apixaban", "mg", [2.5, 5]), ("levothyroxine", "micrograms", [25, 50, 75, 100]),
         ("omeprazole", "mg", [20, 40]), ("amlodipine", "mg", [5, 10]), ("bisoprolol", "mg", [1.25, 2.5, 5]),
         ("salbutamol", "micrograms", [100, 200]), ("paracetamol", "g", [0.5, 1]),
         ("sertraline", "mg", [50, 100]), ("allopurinol", "mg", [100, 300]), ("insulin glargine", "units", [10, 18, 24])]
FREQUENCIES = ["once daily", "twice daily", "three times daily", "at night", "in the morning", "as required",
               "every 6 hours", "weekly"]
FINDINGS = ["fine bibasal crackles", "a soft systolic murmur at the apex", "pitting oedema to the mid shin",
            "mild epigastric tenderness", "reduced air entry at the right base", "a regular rhythm",
            "no focal neurological deficit", "clear lung fields", "a raised jugular venous pressure",
            "no lymphadenopathy", "a tender right knee with an effusion", "dry mucous membranes",
            "normal heart sounds with no added sounds", "a soft, non-tender abdomen", "scattered expiratory wheeze"]
TESTS = ["a full blood count", "renal function", "liver function tests", "an HbA1c", "a chest X-ray",
         "an ECG", "an echocardiogram", "a urine culture", "thyroid function tests", "a CT of the abdomen",
         "troponin at 0 and 3 hours", "a D-dimer", "BNP", "a lipid profile", "blood cultures"]
PEOPLE = ["Mrs Okafor", "Mr Lindqvist", "Ms Brennan", "Mr Haddad", "Mrs Novák", "Ms Müller", "Mr Nakamura",
          "Mrs Ferreira", "Mr O'Connell", "Ms Jovanović", "Dr Núñez", "Dr Ashworth"]
ONSETS = ["this morning", "yesterday evening", "two days ago", "last week", "over the past month",
          "three weeks ago", "after a long flight", "on exertion", "at rest overnight"]
PLANS = ["start {drug} {dose} {unit} {freq}", "stop {drug}", "increase {drug} to {dose} {unit} {freq}",
         "arrange {test}", "repeat {test} in {n} weeks", "refer to {clinic}", "review in {n} weeks with results",
         "safety-net advice given; return if {complaint} worsens", "check {test} before the next visit"]
CLINICS = ["cardiology", "respiratory", "the diabetes team", "physiotherapy", "dietetics", "rheumatology",
           "the falls clinic", "gastroenterology", "urology"]


def fmt_number(value):
    return str(int(value)) if float(value).is_integer() else str(value)


def sentence(rng):
    kind = rng.randrange(9)
    drug, unit, doses = rng.choice(DRUGS)
    if kind == 0:
        return (f"{rng.choice(PEOPLE)} is a {rng.randint(19, 94)}-year-old with {rng.choice(CONDITIONS)} and "
                f"{rng.choice(CONDITIONS)} who presents with {rng.choice(COMPLAINTS)} that began "
                f"{rng.choice(ONSETS)}.")
    if kind == 1:
        return (f"Blood pressure {rng.randint(96, 182)}/{rng.randint(54, 108)}, heart rate {rng.randint(48, 131)}, "
                f"respiratory rate {rng.randint(11, 28)}, temperature {rng.randint(356, 394) / 10} °C, "
                f"oxygen saturation {rng.randint(86, 100)}% on {rng.choice(['room air', '2 L oxygen', '28% oxygen'])}.")
    if kind == 2:
        return f"On examination there was {rng.choice(FINDINGS)} and {rng.choice(FINDINGS)}."
    if kind == 3:
        return f"Current medication includes {drug} {fmt_number(rng.choice(doses))} {unit} {rng.choice(FREQUENCIES)}."
    if kind == 4:
        return (f"The {rng.choice(COMPLAINTS)} is {rng.choice(['worse', 'better', 'unchanged'])} "
                f"{rng.choice(['on lying flat', 'after meals', 'at night', 'with activity', 'since the last visit'])}, "
                f"scored {rng.randint(1, 10)} out of 10.")
    if kind == 5:
        return (f"Results: sodium {rng.randint(128, 146)}, potassium {rng.randint(31, 58) / 10}, "
                f"creatinine {rng.randint(54, 240)}, eGFR {rng.randint(18, 90)}, haemoglobin {rng.randint(82, 168)}.")
    if kind == 6:
        return (f"She denies {rng.choice(COMPLAINTS)} and {rng.choice(COMPLAINTS)}; "
                f"there is no history of {rng.choice(CONDITIONS)}.")
    if kind == 7:
        return f"Allergies: {rng.choice(['penicillin (rash)', 'none known', 'codeine (nausea)', 'latex', 'sulfonamides'])}."
    plan = rng.choice(PLANS)
    return (plan.format(drug=drug, dose=fmt_number(rng.choice(doses)), unit=unit, freq=rng.choice(FREQUENCIES),
                        test=rng.choice(TESTS), n=rng.randint(2, 12), clinic=rng.choice(CLINICS),
                        complaint=rng.choice(COMPLAINTS)).capitalize() + ".")


def note(rng, size):
    """About `size` characters of note: paragraphs of two to five sentences,
    now and then a numbered plan line."""
    paragraphs = []
    length = 0
    item = 0
    while length < size:
        if rng.random() < 0.2:
            item += 1
            text = f"{item}. {sentence(rng)}"
        else:
            text = " ".join(sentence(rng) for _ in range(rng.randint(2, 5)))
        paragraphs.append(text)
        length += len(text) + 1
    return "\n".join(paragraphs)[:size]


# ---- Edits ---------------------------------------------------------------

SWAPS = ["mild", "moderate", "severe", "the", "and", "with", "no", "left", "right", "recent", "chronic",
         "intermittent", "new", "ongoing", "period", "comma", "um", "patient", "reports"]


def word_spans(text):
    return [m.span() for m in re.finditer(r"\S+", text)]


def scattered(rng, text, every):
    """A word replaced, inserted or deleted, or a letter changed, roughly
    every `every` characters, at random places."""
    out = []
    at = 0
    for start, end in word_spans(text):
        if rng.random() * every >= (end - start + 1):
            continue
        out.append(text[at:start])
        choice = rng.randrange(5)
        word = text[start:end]
        if choice == 0:
            out.append(rng.choice(SWAPS))
        elif choice == 1:
            out.append(rng.choice(SWAPS) + " " + word)
        elif choice == 2:
            pass
        elif choice == 3 and len(word) > 2:
            k = rng.randrange(len(word))
            out.append(word[:k] + rng.choice("aeiourstnl") + word[k + 1:])
        else:
            out.append(word.upper() if word.islower() else word.lower())
        at = end
    out.append(text[at:])
    return "".join(out)


def every_sentence(rng, text):
    """The formatter's kind of edit at nearly every sentence: the end mark
    spoken or changed, the next word recased, a line break folded."""
    def edit(m):
        mark, space = m.group(1), m.group(2)
        choice = rng.randrange(4)
        if choice == 0:
            return " period" + space
        if choice == 1:
            return ";" + space
        if choice == 2:
            return mark + (" " if space == "\n" else "\n")
        return mark + space + "so "
    return re.sub(r"([.;])(\s)", edit, text)


def ruled(text, every):
    """One letter changed at every `every`-th character: blocks of one length."""
    chars = list(text)
    for at in range(every // 2, len(chars), every):
        chars[at] = "x" if chars[at] != "x" else "y"
    return "".join(chars)


def moved(rng, text):
    lines = text.split("\n")
    if len(lines) < 3:
        return text[len(text) // 2:] + text[:len(text) // 2]
    line = lines.pop(rng.randrange(len(lines)))
    lines.insert(rng.randrange(len(lines) + 1), line)
    return "\n".join(lines)


def redictated(rng, text):
    """A passage said again in other words: most words of a third of the
    text changed."""
    third = len(text) // 3
    start = rng.randrange(len(text) - third) if len(text) > third else 0
    return text[:start] + scattered(rng, text[start:start + third], 6) + text[start + third:]


def recased(rng, text):
    return "".join(c.upper() if rng.random() < 0.15 else c for c in text)


# ---- Element kinds -------------------------------------------------------

def words_of(text):
    """Lower-cased words of letters and digits, their edge punctuation
    stripped, as the engine compares turns."""
    out = []
    for m in re.finditer(r"[A-Za-z0-9]\S*", text):
        out.append(m.group(0).rstrip(".,;:!?\"')]}").lower())
    return out


def keys_of(text):
    return [c.casefold() for c in text]


# ---- Cases ---------------------------------------------------------------

def text_cases():
    """(name, a, b) texts."""
    cases = []
    for size, seed in [(400, 1), (2000, 2), (8192, 3), (32768, 4)]:
        rng = random.Random(seed)
        a = note(rng, size)
        cases.append((f"scattered {size}", a, scattered(rng, a, 180)))
        cases.append((f"every sentence {size}", a, every_sentence(rng, a)))
        if size >= 2000:
            cases.append((f"ruled {size}", a, ruled(a, 211)))
            cases.append((f"moved paragraph {size}", a, moved(rng, scattered(rng, a, 900))))
            cases.append((f"redictated {size}", a, redictated(rng, a)))
    rng = random.Random(5)
    cases.append(("unrelated notes 2000", note(rng, 2000), note(rng, 2000)))
    cases.append(("accents and astral characters", "Ms Müller café 5 µg \U0001F600 then Núñez ß",
                  "Ms Muller café 5 µg \U0001F600 then Nunez ss"))
    return cases


def case(kind, name, a, b):
    return {"name": name, "kind": kind, "a": a, "b": b}


def all_cases():
    cases = []
    for name, a, b in text_cases():
        cases.append(case("chars", name, a, b))
        # The engine aligns words of turns, rarely of a whole long note: one
        # word case at 32 KB is enough.
        if len(a) <= 8192 or name.startswith("scattered"):
            cases.append(case("words", name, words_of(a), words_of(b)))
        if "scattered" in name or "every sentence" in name or "accents" in name:
            rng = random.Random(len(a))
            cases.append(case("keys", name + " recased", keys_of(a), keys_of(recased(rng, b))))
    # Turns as the recogniser revises them: a few to a few hundred words.
    rng = random.Random(6)
    for n in range(24):
        a = note(rng, rng.randint(40, 2000))
        b = scattered(rng, a, rng.choice([20, 60, 200]))
        cases.append(case("words", f"turn {n}", words_of(a), words_of(b)))
    # Tiny alphabets: ties, repeats and nested boxes.
    rng = random.Random(7)
    for n in range(60):
        alphabet = "ab" if n % 3 == 0 else "abc" if n % 3 == 1 else "abcde"
        a = "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 60)))
        b = "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 60)))
        if n % 2 == 0 and a:
            b = a[3:len(a) // 2] + "xy" + a[len(a) // 2:]
        cases.append(case("chars", f"small alphabet {n}", a, b))
    return cases


def solve(c):
    matcher = difflib.SequenceMatcher(None, c["a"], c["b"], autojunk=False)
    blocks = [[m.a, m.b, m.size] for m in matcher.get_matching_blocks() if m.size > 0]
    return dict(c, blocks=blocks)


def compact(c):
    """Keys that are all one character long are written as one string."""
    if c["kind"] != "keys":
        return c
    out = dict(c)
    for side in ("a", "b"):
        if all(len(k) == 1 for k in c[side]):
            out[side] = "".join(c[side])
    return out


def write(path, cases):
    reference = ("difflib.SequenceMatcher(None, a, b, autojunk=False).get_matching_blocks() of Python "
                 + sys.version.split()[0] + ", without the closing empty block")
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write('{"reference":' + json.dumps(reference) + ',"cases":[\n')
        out.write(",\n".join(json.dumps(compact(c), ensure_ascii=False, separators=(",", ":")) for c in cases))
        out.write("\n]}\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--output", default=OUTPUT)
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    args = parser.parse_args()
    cases = all_cases()
    # The slowest first, so the pool ends together.
    order = sorted(range(len(cases)), key=lambda i: -len(cases[i]["a"]) * (cases[i]["kind"] != "words"))
    with multiprocessing.Pool(args.jobs) as pool:
        solved = dict(zip(order, pool.map(solve, [cases[i] for i in order], chunksize=1)))
    write(args.output, [solved[i] for i in range(len(cases))])
    print(f"{args.output}: {len(cases)} cases")


if __name__ == "__main__":
    main()
