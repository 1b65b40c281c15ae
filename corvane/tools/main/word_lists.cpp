// Writes the engine bundle's three word lists into a folder:
//
//   corvane_word_lists MEDICAL_DIC FOLDER
//
// - medical_terms.txt: every word of a Hunspell medical dictionary
//   (MEDICAL_DIC, Debian's hunspell-en-med: /usr/share/hunspell/en_med_glut.dic),
//   its affix flags dropped;
// - drug_names.txt: the words of that dictionary that end in one of the
//   drug-class stems of the international nonproprietary names (-pril,
//   -sartan, -olol ...);
// - lab_tests.txt: the engine's own laboratory analytes (LAB_ANALYTE_WORDS).
//
// One word a line, in byte order (the analytes in their table's order).
// Exits 1, writing nothing, when the dictionary cannot be read or holds too
// few words to be one.
#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf.h"
#include "corvane/format/rules/number_tables.h"

namespace {

// Drug-class stems: ACE inhibitors, angiotensin receptor blockers, beta
// blockers, calcium channel blockers, statins, proton pump inhibitors,
// quinolones, penicillins, tetracyclines, aminoglycosides and macrolides,
// azole antifungals, antivirals, heparins, monoclonal antibodies, kinase
// inhibitors, local anaesthetics, antidepressants, triptans, antidiabetics,
// thiazides, leukotriene antagonists, bisphosphonates, benzodiazepines,
// barbiturates, anti-inflammatories, antiemetics, bronchodilators,
// corticosteroids, loop diuretics, alpha blockers, PDE5 inhibitors,
// tricyclics and butyrophenones.
constexpr std::array<std::string_view, 43> kDrugStems = {
    "pril",     "sartan",    "olol",      "alol",     "dipine",   "vastatin",  "prazole", "floxacin", "cillin",
    "cycline",  "mycin",     "micin",     "conazole", "vir",      "parin",     "mab",     "tinib",    "caine",
    "oxetine",  "triptan",   "gliptin",   "gliflozin", "glitazone", "thiazide", "lukast", "dronate",  "azepam",
    "azolam",   "barbital",  "profen",    "fenac",    "coxib",    "setron",    "buterol", "moterol",  "methasone",
    "nisolone", "cinolone",  "semide",    "zosin",    "afil",     "pramine",   "peridol",
};

// A dictionary with fewer words is not the medical word list.
constexpr std::size_t kMinimumWords = 10'000;

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool is_drug_name(std::string_view word) {
  const std::string lower = lower_ascii(word);
  return std::any_of(kDrugStems.begin(), kDrugStems.end(), [&](std::string_view stem) {
    return lower.size() > stem.size() && std::string_view(lower).ends_with(stem);
  });
}

// The words of a Hunspell .dic file: its first line is the entry count; a
// line that is empty or starts with white space is a comment; an entry's
// affix flags follow its first "/".
bool read_dictionary(const std::filesystem::path& path, std::set<std::string>& words) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  if (!std::getline(in, line)) return false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || std::isspace(static_cast<unsigned char>(line.front()))) continue;
    std::string word = line.substr(0, line.find('/'));
    if (!word.empty()) words.insert(std::move(word));
  }
  return !in.bad();
}

bool write_list(const std::filesystem::path& path, const std::vector<std::string>& words) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& word : words) out << word << '\n';
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: corvane_word_lists MEDICAL_DIC FOLDER\n";
    return 2;
  }
  const std::filesystem::path dictionary = argv[1];
  const std::filesystem::path folder = argv[2];
  std::set<std::string> medical;
  if (!read_dictionary(dictionary, medical)) {
    std::cerr << "cannot read the medical dictionary " << dictionary << "\n";
    return 1;
  }
  if (medical.size() < kMinimumWords) {
    std::cerr << dictionary << " holds " << medical.size() << " words: not a medical word list\n";
    return 1;
  }
  const std::vector<std::string> medical_terms(medical.begin(), medical.end());
  std::vector<std::string> drug_names;
  std::copy_if(medical_terms.begin(), medical_terms.end(), std::back_inserter(drug_names), is_drug_name);
  std::vector<std::string> lab_tests;
  for (std::u32string_view analyte : corvane::LAB_ANALYTE_WORDS) lab_tests.push_back(base::u32_to_utf8(analyte));

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!write_list(folder / "medical_terms.txt", medical_terms) || !write_list(folder / "drug_names.txt", drug_names) ||
      !write_list(folder / "lab_tests.txt", lab_tests)) {
    std::cerr << "cannot write the word lists into " << folder << "\n";
    return 1;
  }
  return 0;
}
