/*
 * Supplies fixed vocabularies, a personal dictionary and seeded random dictation for tests and
 * benchmarks. dictation() does the main work: it collects single words by weighted kind, turns
 * them into tokens with the recogniser's habits, and joins the tokens into the text, so the two
 * cannot disagree. seeded_dictations() and dictated_text() call it repeatedly with one random
 * engine, so each dictation depends on the draws made for those before it.
 */
#include "corvane/tests/support/dictated_corpus.h"

#include <array>
#include <string_view>

#include "base/json.h"

namespace corvane::test {

// Corpora pick from this list by rng() % size, so adding, removing or reordering entries changes
// the generated chunks, and benchmark figures from before no longer compare.
const std::vector<std::u32string>& command_vocabulary() {
  static const std::vector<std::u32string> words = {
      U"the", U"patient", U"reports", U"chest", U"pain", U"since", U"Tuesday", U"comma", U"blood", U"pressure",
      U"120", U"over", U"80", U"period", U"heart", U"rate", U"72", U"platelets", U"150000", U"MRN",
      U"12345678", U"new line", U"Behçet", U"open quote", U"no", U"distress", U"close quote", U"50", U"percent",
      U"next item", U"number three", U"question mark", U"café", U"4", U"colon", U"30", U"paragraph"};
  return words;
}

// Holds the seven fixed triggers of dictionary_entries(): gerd, egfr, tylenal, dih, ct, a1c and
// azure. "D. I. H" has no entry of its own there.
const std::vector<std::u32string>& dictionary_vocabulary() {
  static const std::vector<std::u32string> words = {
      U"the", U"patient", U"reports", U"chest", U"pain", U"since", U"Tuesday", U"comma", U"blood", U"pressure",
      U"120", U"over", U"80", U"period", U"heart", U"rate", U"72", U"gerd", U"egfr", U"MRN", U"12345678",
      U"new line", U"tylenal", U"open quote", U"no", U"distress", U"close quote", U"50", U"dih", U"percent",
      U"next item", U"ct", U"question mark", U"a1c", U"4", U"colon", U"30", U"paragraph", U"D. I. H", U"azure"};
  return words;
}

base::Json dictionary_entries(int count) {
  base::Json entries = base::Json::array({
      {{"misspelled", "dih"}, {"correct", "Dad Island Hospital CT"}},
      {{"misspelled", "ct"}, {"correct", "CT scan"}},
      {{"misspelled", "gerd"}, {"correct", "GERD"}},
      {{"misspelled", "egfr"}, {"correct", "eGFR"}, {"preferred_display", "eGFR"}},
      {{"misspelled", "a1c"}, {"correct", "HbA1c"}, {"preferred_display", "HbA1c"}},
      {{"misspelled", "azure"}, {"correct", "Lazure"}},
      {{"misspelled", "tylenal"}, {"correct", "Tylenol"}},
  });
  // The fixed seed makes a larger dictionary an extension of a smaller one: 100 entries begin with
  // the same 50 that a count of 50 gives.
  std::mt19937 rng(3);
  auto word = [&rng] {
    std::string w;
    // Made-up words have 2 to 9 letters. They are not compared with earlier ones, so a short
    // trigger can occur twice.
    const int length = 2 + static_cast<int>(rng() % 8);
    for (int i = 0; i < length; ++i) w += static_cast<char>('a' + rng() % 26);
    return w;
  };
  // The seven fixed entries are there whatever the count: 10 adds three made-up ones, while 5
  // still returns seven.
  while (static_cast<int>(entries.size()) < count) {
    std::string trigger = word();
    for (unsigned extra = rng() % 3; extra > 0; --extra) {
      trigger += ' ';
      trigger += word();
    }
    // The leading X makes the replacement differ from its trigger, so applying the entry always
    // shows in the text.
    entries.push_back({{"misspelled", trigger}, {"correct", "X" + trigger}});
  }
  return entries;
}

const std::vector<std::string>& phonetic_terms() {
  static const std::vector<std::string> terms = {"Samar",      "Metformin",  "Atorvastatin", "Lisinopril",
                                                 "Apixaban",   "Okafor",     "Lindqvist",    "Bisoprolol",
                                                 "Furosemide", "Salbutamol", "Núñez",        "Ashworth"};
  return terms;
}

namespace {

using Words = std::vector<std::u32string_view>;

// Clinical prose as dictated: lower-case words, a few capitalised names.
const Words kProse = {
    U"the", U"patient", U"reports", U"denies", U"presents", U"with", U"and", U"a", U"of", U"to", U"in", U"on",
    U"since", U"for", U"no", U"mild", U"moderate", U"severe", U"left", U"right", U"lower", U"upper", U"chest",
    U"pain", U"shortness", U"breath", U"cough", U"fever", U"chills", U"nausea", U"vomiting", U"abdominal",
    U"tenderness", U"swelling", U"ankle", U"knee", U"history", U"hypertension", U"diabetes", U"asthma", U"was",
    U"is", U"has", U"been", U"started", U"stopped", U"continue", U"increase", U"reduce", U"review", U"weeks",
    U"days", U"months", U"daily", U"twice", U"nightly", U"examination", U"reveals", U"clear", U"lungs", U"heart",
    U"sounds", U"normal", U"regular", U"rhythm", U"murmur", U"oedema", U"bilateral", U"plan", U"follow", U"up",
    U"clinic", U"referral", U"cardiology", U"blood", U"tests", U"results", U"stable", U"improving", U"worse",
    U"after", U"meals", U"exertion", U"rest", U"overnight", U"Tuesday", U"yesterday", U"morning", U"evening",
    U"café", U"Müller", U"Behçet", U"Okafor", U"Lindqvist", U"she", U"he", U"her", U"his", U"there", U"were",
    U"medication", U"allergy", U"penicillin", U"rash", U"x-ray", U"ECG", U"MRI", U"scan", U"kidney", U"liver"};

// Spoken punctuation, layout and quoting commands.
const Words kMarks = {U"comma",        U"period",         U"full stop",   U"question mark", U"colon",
                      U"semicolon",    U"new line",       U"new paragraph", U"open quote",  U"close quote",
                      U"open paren",   U"close paren",    U"dash",        U"hyphen",        U"slash",
                      U"exclamation mark", U"ellipsis",   U"apostrophe ess", U"percent sign", U"degree sign"};

// Numbers as spoken and as the recogniser already wrote them.
const Words kNumbers = {U"one twenty over eighty", U"seventy two", U"two point five milligrams",
                        U"fifty percent",          U"three times a day", U"ninety eight point six degrees",
                        U"twenty five thousand",   U"one thousand two hundred", U"120 over 80",
                        U"4 mg",                   U"MRN 12345678", U"number three", U"grade three over six",
                        U"stage four a",           U"nyha class two", U"ckd stage three b",
                        U"two thirty pm",          U"five milligrams twice daily", U"150000 platelets",
                        U"one hundred and five",   U"zero point five", U"12 mmhg", U"40 milligrams iv",
                        U"first", U"second", U"ten to fifteen", U"half", U"a1c of seven point two"};

// Editing and formatting commands spoken inside dictation.
const Words kEdits = {U"scratch that", U"delete that", U"caps on", U"caps off", U"capitalize", U"new section",
                      U"undo that",    U"select that", U"bold that", U"go to end"};

// Disfluencies and repeats the recogniser passes on.
const Words kDisfluencies = {U"um", U"uh", U"er", U"the the", U"and and", U"i mean", U"you know"};

// Personal-dictionary triggers and misspelled phonetic terms.
const Words kDictionary = {U"dih",  U"ct",  U"gerd",     U"egfr",      U"a1c",        U"azure", U"tylenal",
                           U"D. I. H", U"samar", U"metforman", U"lisinoprel", U"apixabam", U"okafore", U"furosemid"};

// Injected text a dictation may follow.
const std::array<std::u32string_view, 8> kPreceding = {
    U"", U"", U"", U"Assessment:", U"Plan: ", U"The patient reports pain.", U"1. Metformin\n2.", U"History:\n"};

// Plain modulo on mt19937, whose sequence the standard fixes, gives the same picks on every
// platform, which a standard distribution would not promise. The list must not be empty.
std::u32string_view pick(const Words& words, std::mt19937& rng) { return words[rng() % words.size()]; }

// Splits a phrase at spaces so that each word can become a token of its own. For "4 mg" it adds
// "4", moves to 2, finds no further space, adds "mg" and leaves with at = 5, past the end. Empty
// pieces between double spaces are skipped.
void add_words(std::vector<std::u32string>& words, std::u32string_view phrase) {
  std::size_t at = 0;
  while (at < phrase.size()) {
    const std::size_t space = phrase.find(U' ', at);
    const std::size_t end = space == std::u32string_view::npos ? phrase.size() : space;
    if (end > at) words.emplace_back(phrase.substr(at, end - at));
    at = end + 1;
  }
}

// One list: a start command, items with continuation commands, maybe an end.
void add_list(std::vector<std::u32string>& words, std::mt19937& rng) {
  static const Words kStarts = {U"start numbered list", U"number one", U"create bullet list", U"bullet",
                                U"create dash list", U"insert numbered list"};
  static const Words kNext = {U"next item", U"next bullet", U"next dash", U"next number", U"number two",
                              U"number three"};
  add_words(words, pick(kStarts, rng));
  // Two to four items of one to five prose words each. The start command already opens the first
  // item, so a continuation command comes only before the later ones.
  const int items = 2 + static_cast<int>(rng() % 3);
  for (int item = 0; item < items; ++item) {
    if (item > 0) add_words(words, pick(kNext, rng));
    for (int w = 1 + static_cast<int>(rng() % 5); w > 0; --w) add_words(words, pick(kProse, rng));
  }
  // Half of the lists are left open, so whatever the dictation adds next follows the last item
  // without an end command.
  if (rng() % 2 == 0) add_words(words, U"end list");
}

SeededDictation dictation(std::mt19937& rng) {
  std::vector<std::u32string> words;
  // The target is 3 to 47 words, but it is only checked between picks, so the result can run over.
  // A list adds at most 3 + 4 * 5 + 3 * 2 + 2 = 31 words, which after 46 words makes 77.
  const std::size_t target = 3 + rng() % 45;
  while (words.size() < target) {
    // The bounds are running totals, giving prose 46 in 100, marks 20, numbers 12, dictionary 7,
    // and lists, disfluencies and edits 5 each. These are shares of picks, not of words, since one
    // prose pick adds up to eight words.
    const unsigned kind = rng() % 100;
    if (kind < 46) {
      for (int w = 1 + static_cast<int>(rng() % 8); w > 0; --w) add_words(words, pick(kProse, rng));
    } else if (kind < 66) {
      add_words(words, pick(kMarks, rng));
    } else if (kind < 78) {
      add_words(words, pick(kNumbers, rng));
    } else if (kind < 85) {
      add_words(words, pick(kDictionary, rng));
    } else if (kind < 90) {
      add_list(words, rng);
    } else if (kind < 95) {
      add_words(words, pick(kDisfluencies, rng));
    } else {
      add_words(words, pick(kEdits, rng));
    }
  }
  SeededDictation out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::u32string token = U" " + words[i];
    // The recogniser's habits: a capital at a sentence start, its own
    // punctuation, and now and then two words in one token.
    const unsigned habit = rng() % 100;
    // Index 0 is the leading space, so the word's first letter is at 1, which exists because
    // add_words() stores no empty word. Any word starting with a to z can be drawn; digits and
    // capitals stay as they are.
    if (habit < 6 && !token.empty() && token[1] >= U'a' && token[1] <= U'z') token[1] = token[1] - U'a' + U'A';
    // The habit ranges do not overlap, so a token gets at most one: 0 to 5 a capital, 6 to 11 a
    // full stop when even or a comma when odd, 12 to 16 a joined word. The other 83 in 100 stay
    // plain.
    if (habit >= 6 && habit < 12) token += (habit % 2 == 0) ? U"." : U",";
    // Advancing i here consumes the second word, so it is not sent again as its own token. The
    // bound leaves the last word alone when nothing follows it.
    if (habit >= 12 && habit < 17 && i + 1 < words.size()) token += U" " + words[++i];
    out.tokens.push_back(std::move(token));
  }
  for (const std::u32string& token : out.tokens) out.text += token;
  // Only the joined text loses its leading space; the first token keeps its own, so joining the
  // tokens again gives the text with one space in front.
  out.text.erase(0, 1);
  out.preceding_text = kPreceding[rng() % kPreceding.size()];
  return out;
}

}  // namespace

// One engine runs through all the dictations, so a smaller count gives the opening part of a
// larger one with the same seed.
std::vector<SeededDictation> seeded_dictations(std::uint32_t seed, std::size_t count) {
  std::mt19937 rng(seed);
  std::vector<SeededDictation> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(dictation(rng));
  return out;
}

std::u32string dictated_text(std::size_t chars, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::u32string text;
  // Whole dictations are added until the length is reached, so the text usually ends past `chars`,
  // never inside a word; 0 gives an empty text. Length counts char32_t units, not bytes.
  while (text.size() < chars) {
    if (!text.empty()) text += U' ';
    text += dictation(rng).text;
  }
  return text;
}

}  // namespace corvane::test
