#include "base/double_metaphone.h"

#include <initializer_list>

#include "base/unicode.h"
#include "base/utf.h"

namespace base {

namespace {

// Stand-ins in the working copy for the two pronounced letters outside A-Z
// and for everything that is not pronounced at all. None of them is a space,
// which the rules read as a word gap.
constexpr char kCedilla = '\x01';  // Ç
constexpr char kTilde = '\x02';    // Ñ
constexpr char kSilent = '\x03';
constexpr std::size_t kEndPadding = 5;

// The word upper-cased, one char per character.
std::string working_copy(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  bool ascii = true;
  for (char c : word) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    for (char c : word) out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return out;
  }
  for (char32_t c : unicode::to_lower(utf8_to_u32(word))) {
    if (c < 0x80) {
      const char ch = static_cast<char>(c);
      out.push_back(ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch);
    } else if (c == U'\u00e7') {
      out.push_back(kCedilla);
    } else if (c == U'\u00f1') {
      out.push_back(kTilde);
    } else {
      out.push_back(kSilent);
    }
  }
  return out;
}

class Encoder {
 public:
  Encoder(std::string word, std::size_t max_length)
      : w_(std::move(word)), n_(static_cast<int>(w_.size())), last_(n_ - 1), max_(max_length) {
    slavo_germanic_ = w_.find('W') != std::string::npos || w_.find('K') != std::string::npos ||
                      w_.find("CZ") != std::string::npos || w_.find("WITZ") != std::string::npos;
    // The rules read the end of the word as a gap: "JOSE " is Spanish, a
    // final "-IER " French.
    w_.append(kEndPadding, ' ');
  }

  MetaphoneCodes run() {
    int i = 0;
    // Silent first letters of GN-, KN-, PN-, WR-, PS-.
    if (has(0, {"GN", "KN", "PN", "WR", "PS"})) i = 1;
    // An initial X sounds like S (Xavier).
    if (ch(0) == 'X') {
      add("S");
      i = 1;
    }
    while (i < n_ && (primary_.size() < max_ || alternate_.size() < max_)) i += step(i);
    if (primary_.size() > max_) primary_.resize(max_);
    if (alternate_.size() > max_) alternate_.resize(max_);
    if (alternate_ == primary_) alternate_.clear();
    return {std::move(primary_), std::move(alternate_)};
  }

 private:
  char ch(int i) const {
    return i >= 0 && static_cast<std::size_t>(i) < w_.size() ? w_[static_cast<std::size_t>(i)] : '\0';
  }

  bool vowel(int i) const {
    switch (ch(i)) {
      case 'A': case 'E': case 'I': case 'O': case 'U': case 'Y':
        return true;
      default:
        return false;
    }
  }

  // Whether one of `options` (all of one length) stands at `start`.
  bool has(int start, std::initializer_list<std::string_view> options) const {
    if (start < 0) return false;
    for (std::string_view option : options) {
      if (static_cast<std::size_t>(start) + option.size() > w_.size()) continue;
      if (std::string_view(w_).substr(static_cast<std::size_t>(start), option.size()) == option) return true;
    }
    return false;
  }

  bool starts_germanic() const { return has(0, {"VAN ", "VON "}) || has(0, {"SCH"}); }

  void add(std::string_view both) {
    primary_ += both;
    alternate_ += both;
  }
  void add(std::string_view primary, std::string_view alternate) {
    primary_ += primary;
    alternate_ += alternate;
  }

  // Encodes the sound that starts at `i`; returns how many letters it used.
  int step(int i) {
    const char c = ch(i);
    switch (c) {
      case 'A': case 'E': case 'I': case 'O': case 'U': case 'Y':
        // Vowels count only at the start, all as A.
        if (i == 0) add("A");
        return 1;
      case 'B':
        add("P");
        return ch(i + 1) == 'B' ? 2 : 1;
      case kCedilla:
        add("S");
        return 1;
      case 'C':
        return letter_c(i);
      case 'D':
        if (has(i, {"DG"})) {
          if (has(i + 2, {"I", "E", "Y"})) {  // edge
            add("J");
            return 3;
          }
          add("TK");  // Edgar
          return 2;
        }
        add("T");
        return has(i, {"DT", "DD"}) ? 2 : 1;
      case 'F':
        add("F");
        return ch(i + 1) == 'F' ? 2 : 1;
      case 'G':
        return letter_g(i);
      case 'H':
        // Sounded only before a vowel and after a vowel or at the start.
        if ((i == 0 || vowel(i - 1)) && vowel(i + 1)) {
          add("H");
          return 2;
        }
        return 1;
      case 'J':
        return letter_j(i);
      case 'K':
        add("K");
        return ch(i + 1) == 'K' ? 2 : 1;
      case 'L':
        if (ch(i + 1) == 'L') {
          // Spanish -LL- (Cabrillo, Gallegos) is silent in the alternate.
          const bool spanish = (i == n_ - 3 && has(i - 1, {"ILLO", "ILLA", "ALLE"})) ||
                               ((has(last_ - 1, {"AS", "OS"}) || has(last_, {"A", "O"})) && has(i - 1, {"ALLE"}));
          if (spanish) {
            add("L", "");
          } else {
            add("L");
          }
          return 2;
        }
        add("L");
        return 1;
      case 'M':
        add("M");
        // -MB at the end (dumb, thumb) and -MBER swallow the B.
        if ((has(i - 1, {"UMB"}) && (i + 1 == last_ || has(i + 2, {"ER"}))) || ch(i + 1) == 'M') return 2;
        return 1;
      case 'N':
        add("N");
        return ch(i + 1) == 'N' ? 2 : 1;
      case kTilde:
        add("N");
        return 1;
      case 'P':
        if (ch(i + 1) == 'H') {
          add("F");
          return 2;
        }
        add("P");
        return has(i + 1, {"P", "B"}) ? 2 : 1;  // Campbell, raspberry
      case 'Q':
        add("K");
        return ch(i + 1) == 'Q' ? 2 : 1;
      case 'R':
        // A French final -IER (Rogier) drops the R in the primary.
        if (i == last_ && !slavo_germanic_ && has(i - 2, {"IE"}) && !has(i - 4, {"ME", "MA"})) {
          add("", "R");
        } else {
          add("R");
        }
        return ch(i + 1) == 'R' ? 2 : 1;
      case 'S':
        return letter_s(i);
      case 'T':
        return letter_t(i);
      case 'V':
        add("F");
        return ch(i + 1) == 'V' ? 2 : 1;
      case 'W':
        return letter_w(i);
      case 'X':
        // A final -X after AU, OU or IAU, EAU is French and silent.
        if (!(i == last_ && (has(i - 3, {"IAU", "EAU"}) || has(i - 2, {"AU", "OU"})))) add("KS");
        return has(i + 1, {"C", "X"}) ? 2 : 1;
      case 'Z':
        if (ch(i + 1) == 'H') {  // Chinese Zhao
          add("J");
          return 2;
        }
        if (has(i + 1, {"ZO", "ZI", "ZA"}) || (slavo_germanic_ && i > 0 && ch(i - 1) != 'T')) {
          add("S", "TS");
        } else {
          add("S");
        }
        return ch(i + 1) == 'Z' ? 2 : 1;
      default:
        return 1;
    }
  }

  int letter_c(int i) {
    // Germanic -ACH- as in Bacher, Macher: K.
    if (i > 1 && !vowel(i - 2) && has(i - 1, {"ACH"}) && ch(i + 2) != 'I' &&
        (ch(i + 2) != 'E' || has(i - 2, {"BACHER", "MACHER"}))) {
      add("K");
      return 2;
    }
    if (i == 0 && has(i, {"CAESAR"})) {
      add("S");
      return 2;
    }
    if (has(i, {"CHIA"})) {  // Chianti
      add("K");
      return 2;
    }
    if (has(i, {"CH"})) {
      if (i > 0 && has(i, {"CHAE"})) {  // Michael
        add("K", "X");
        return 2;
      }
      // Greek roots at the start: chorus, chemistry, character.
      if (i == 0 && (has(i + 1, {"HARAC", "HARIS"}) || has(i + 1, {"HOR", "HYM", "HIA", "HEM"})) &&
          !has(0, {"CHORE"})) {
        add("K");
        return 2;
      }
      if (starts_germanic() || has(i - 2, {"ORCHES", "ARCHIT", "ORCHID"}) || has(i + 2, {"T", "S"}) ||
          ((has(i - 1, {"A", "O", "U", "E"}) || i == 0) &&
           has(i + 2, {"L", "R", "N", "M", "B", "H", "F", "V", "W", " "}))) {
        add("K");
      } else if (i > 0) {
        if (has(0, {"MC"})) {
          add("K");  // McHugh
        } else {
          add("X", "K");
        }
      } else {
        add("X");
      }
      return 2;
    }
    if (has(i, {"CZ"}) && !has(i - 2, {"WICZ"})) {  // Czerny
      add("S", "X");
      return 2;
    }
    if (has(i + 1, {"CIA"})) {  // Focaccia
      add("X");
      return 3;
    }
    // Double C, but not as in McClellan.
    if (has(i, {"CC"}) && !(i == 1 && ch(0) == 'M')) {
      if (has(i + 2, {"I", "E", "H"}) && !has(i + 2, {"HU"})) {
        // Accident, accede, succeed: KS; bacci, bertucci: X.
        if ((i == 1 && ch(i - 1) == 'A') || has(i - 1, {"UCCEE", "UCCES"})) {
          add("KS");
        } else {
          add("X");
        }
        return 3;
      }
      add("K");  // Pierce's rule
      return 2;
    }
    if (has(i, {"CK", "CG", "CQ"})) {
      add("K");
      return 2;
    }
    if (has(i, {"CI", "CE", "CY"})) {
      if (has(i, {"CIO", "CIE", "CIA"})) {  // Italian
        add("S", "X");
      } else {
        add("S");
      }
      return 2;
    }
    add("K");
    if (has(i + 1, {" C", " Q", " G"})) return 3;  // Mac Caffrey, Mac Gregor
    if (has(i + 1, {"C", "K", "Q"}) && !has(i + 1, {"CE", "CI"})) return 2;
    return 1;
  }

  int letter_g(int i) {
    if (ch(i + 1) == 'H') {
      if (i > 0 && !vowel(i - 1)) {
        add("K");
        return 2;
      }
      if (i == 0) {
        // Ghislane, Ghiradelli; otherwise hard.
        add(ch(i + 2) == 'I' ? "J" : "K");
        return 2;
      }
      // Parker's rule: silent in hugh, bough, broughton.
      if ((i > 1 && has(i - 2, {"B", "H", "D"})) || (i > 2 && has(i - 3, {"B", "H", "D"})) ||
          (i > 3 && has(i - 4, {"B", "H"}))) {
        return 2;
      }
      // Laugh, McLaughlin, cough, rough: F.
      if (i > 2 && ch(i - 1) == 'U' && has(i - 3, {"C", "G", "L", "R", "T"})) {
        add("F");
      } else if (i > 0 && ch(i - 1) != 'I') {
        add("K");
      }
      return 2;
    }
    if (ch(i + 1) == 'N') {
      if (i == 1 && vowel(0) && !slavo_germanic_) {
        add("KN", "N");
      } else if (!has(i + 2, {"EY"}) && ch(i + 1) != 'Y' && !slavo_germanic_) {
        add("N", "KN");  // campagna, signal
      } else {
        add("KN");
      }
      return 2;
    }
    if (has(i + 1, {"LI"}) && !slavo_germanic_) {  // tagliaro
      add("KL", "L");
      return 2;
    }
    // -GES-, -GEP-, -GEL-, -GIE- at the start.
    if (i == 0 && (ch(i + 1) == 'Y' ||
                   has(i + 1, {"ES", "EP", "EB", "EL", "EY", "IB", "IL", "IN", "IE", "EI", "ER"}))) {
      add("K", "J");
      return 2;
    }
    // -GER-, -GY-, but not danger, ranger, manger, nor after E or I, RGY, OGY.
    if ((has(i + 1, {"ER"}) || ch(i + 1) == 'Y') && !has(0, {"DANGER", "RANGER", "MANGER"}) &&
        !has(i - 1, {"E", "I"}) && !has(i - 1, {"RGY", "OGY"})) {
      add("K", "J");
      return 2;
    }
    // Italian biaggi; -GE-, -GI-, -GY-.
    if (has(i + 1, {"E", "I", "Y"}) || has(i - 1, {"AGGI", "OGGI"})) {
      if (starts_germanic() || has(i + 1, {"ET"})) {
        add("K");
      } else if (has(i + 1, {"IER "})) {
        add("J");
      } else {
        add("J", "K");
      }
      return 2;
    }
    add("K");
    return ch(i + 1) == 'G' ? 2 : 1;
  }

  int letter_j(int i) {
    // Spanish Jose, San Jacinto.
    if (has(i, {"JOSE"}) || has(0, {"SAN "})) {
      if ((i == 0 && ch(i + 4) == ' ') || has(0, {"SAN "})) {
        add("H");
      } else {
        add("J", "H");
      }
      return 1;
    }
    if (i == 0) {
      add("J", "A");  // Yankelovich, Jankelowicz
    } else if (vowel(i - 1) && !slavo_germanic_ && (ch(i + 1) == 'A' || ch(i + 1) == 'O')) {
      add("J", "H");  // bajador
    } else if (i == last_) {
      add("J", "");
    } else if (!has(i + 1, {"L", "T", "K", "S", "N", "M", "B", "Z"}) && !has(i - 1, {"S", "K", "L"})) {
      add("J");
    }
    return ch(i + 1) == 'J' ? 2 : 1;
  }

  int letter_s(int i) {
    if (has(i - 1, {"ISL", "YSL"})) return 1;  // island, carlysle
    if (i == 0 && has(i, {"SUGAR"})) {
      add("X", "S");
      return 1;
    }
    if (has(i, {"SH"})) {
      // Germanic -SHEIM, -SHOEK, -SHOLM, -SHOLZ keep the S.
      add(has(i + 1, {"HEIM", "HOEK", "HOLM", "HOLZ"}) ? "S" : "X");
      return 2;
    }
    if (has(i, {"SIO", "SIA"}) || has(i, {"SIAN"})) {  // Italian, Armenian
      if (slavo_germanic_) {
        add("S");
      } else {
        add("S", "X");
      }
      return 3;
    }
    // German and anglicised Schmidt, Snider, Smith; Schneider: S, alternate X.
    if ((i == 0 && has(i + 1, {"M", "N", "L", "W"})) || has(i + 1, {"Z"})) {
      add("S", "X");
      return has(i + 1, {"Z"}) ? 2 : 1;
    }
    if (has(i, {"SC"})) {
      if (ch(i + 2) == 'H') {
        if (has(i + 3, {"OO", "ER", "EN", "UY", "ED", "EM"})) {  // Dutch
          if (has(i + 3, {"ER", "EN"})) {
            add("X", "SK");  // Schenker, Schermerhorn
          } else {
            add("SK");
          }
          return 3;
        }
        if (i == 0 && !vowel(3) && ch(3) != 'W') {
          add("X", "S");
        } else {
          add("X");
        }
        return 3;
      }
      add(has(i + 2, {"I", "E", "Y"}) ? "S" : "SK");
      return 3;
    }
    // French final -AIS, -OIS is silent in the primary.
    if (i == last_ && has(i - 2, {"AI", "OI"})) {
      add("", "S");
    } else {
      add("S");
    }
    return has(i + 1, {"S", "Z"}) ? 2 : 1;
  }

  int letter_t(int i) {
    if (has(i, {"TION"})) {
      add("X");
      return 3;
    }
    if (has(i, {"TIA", "TCH"})) {
      add("X");
      return 3;
    }
    if (has(i, {"TH"}) || has(i, {"TTH"})) {
      // Thomas, Thames and Germanic names keep a plain T.
      if (has(i + 2, {"OM", "AM"}) || starts_germanic()) {
        add("T");
      } else {
        add("0", "T");
      }
      return 2;
    }
    add("T");
    return has(i + 1, {"T", "D"}) ? 2 : 1;
  }

  int letter_w(int i) {
    if (has(i, {"WR"})) {
      add("R");
      return 2;
    }
    if (i == 0 && (vowel(i + 1) || has(i, {"WH"}))) {
      if (vowel(i + 1)) {
        add("A", "F");  // Wasserman, Vasserman
      } else {
        add("A");  // Whumpf
      }
    }
    // Polish Filipowicz; Arnow, Arnoff.
    if ((i == last_ && vowel(i - 1)) || has(i - 1, {"EWSKI", "EWSKY", "OWSKI", "OWSKY"}) || has(0, {"SCH"})) {
      add("", "F");
      return 1;
    }
    if (has(i, {"WICZ", "WITZ"})) {
      add("TS", "FX");
      return 4;
    }
    return 1;
  }

  std::string w_;
  int n_;
  int last_;
  std::size_t max_;
  bool slavo_germanic_ = false;
  std::string primary_;
  std::string alternate_;
};

}  // namespace

MetaphoneCodes double_metaphone(std::string_view word, std::size_t max_length) {
  if (word.empty() || max_length == 0) return {};
  return Encoder(working_copy(word), max_length).run();
}

}  // namespace base
