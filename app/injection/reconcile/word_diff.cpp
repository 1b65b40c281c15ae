#include "app/injection/reconcile/word_diff.h"

#include <algorithm>
#include <unordered_map>

#include "base/regex.h"
#include "base/unicode.h"
#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(WordToken);
APP_RECORD_INSTANCE(WordDiffOp);
APP_RECORD_INSTANCE(AnchorStats);

void AnchorStatsFields::appendOwnString(std::string& out) const {
  out += "anchored=";
  out += std::to_string(anchored);
  out += " existing=";
  out += std::to_string(existing);
  out += " final=";
  out += std::to_string(final);
}

namespace {

const base::Regex& wordPattern() {
  static const base::Regex pattern(U"[\\p{L}\\p{M}\\p{N}]+(?:['\\x{2019}][\\p{L}\\p{M}\\p{N}]+)*");
  return pattern;
}

bool isKeyCharacter(char32_t c) {
  return base::unicode::is_letter(c) || base::unicode::is_mark(c) || base::unicode::is_numeric(c);
}

Text keyOf(TextView word) {
  Text lowered = base::unicode::to_lower(word);
  std::erase_if(lowered, [](char32_t c) { return !isKeyCharacter(c); });
  return lowered;
}

// Lower case, then everything but ASCII letters and digits removed.
Text asciiKeyOf(TextView token) {
  Text lowered = base::unicode::to_lower(token);
  std::erase_if(lowered, [](char32_t c) { return !((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')); });
  return lowered;
}

class DiffWalk {
 public:
  explicit DiffWalk(std::vector<WordDiffOp>& out) : out_(out) {}

  void equalRun(std::size_t aStart, std::size_t aEnd, std::size_t bStart, std::size_t bEnd) {
    push(WordDiffKind::equal, aStart, aEnd, bStart, bEnd);
    pendingA_ = aEnd;
    pendingB_ = bEnd;
  }

  void flush(std::size_t i, std::size_t j) {
    if (i == pendingA_ && j == pendingB_) return;
    const WordDiffKind kind =
        i == pendingA_ ? WordDiffKind::insert : (j == pendingB_ ? WordDiffKind::delete_ : WordDiffKind::replace);
    push(kind, pendingA_, i, pendingB_, j);
    pendingA_ = i;
    pendingB_ = j;
  }

 private:
  void push(WordDiffKind kind, std::size_t aStart, std::size_t aEnd, std::size_t bStart, std::size_t bEnd) {
    out_.push_back(WordDiffOp({.kind = kind,
                               .aStart = static_cast<std::int64_t>(aStart),
                               .aEnd = static_cast<std::int64_t>(aEnd),
                               .bStart = static_cast<std::int64_t>(bStart),
                               .bEnd = static_cast<std::int64_t>(bEnd)}));
  }

  std::vector<WordDiffOp>& out_;
  std::size_t pendingA_ = 0;
  std::size_t pendingB_ = 0;
};

}  // namespace

bool isInvisibleCharacter(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || c == 0x2060 || c == 0xFEFF || c == 0xFFFC;
}

Text stripInvisibleCharacters(TextView text) {
  Text out(text);
  std::erase_if(out, isInvisibleCharacter);
  return out;
}

IndexMappedText stripInvisibleWithIndexMap(TextView text) {
  IndexMappedText out;
  out.text.reserve(text.size());
  out.inputIndex.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isInvisibleCharacter(text[i])) continue;
    out.text.push_back(text[i]);
    out.inputIndex.push_back(i);
  }
  return out;
}

IndexMappedText normalizeWithIndexMap(TextView text) {
  IndexMappedText out;
  out.text.reserve(text.size());
  out.inputIndex.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c == U'\r') {
      if (i + 1 < text.size() && text[i + 1] == U'\n') continue;
      c = U'\n';
    } else if (c == 0x00A0) {
      c = U' ';
    } else if (isInvisibleCharacter(c)) {
      continue;
    }
    out.text.push_back(c);
    out.inputIndex.push_back(i);
  }
  return out;
}

Text matchKey(TextView text) {
  Text key = normalizeWithIndexMap(text).text;
  while (!key.empty() && (key.back() == U' ' || key.back() == U'\t')) key.pop_back();
  return key;
}

std::vector<WordToken> tokenizeWords(TextView text) {
  std::vector<WordToken> tokens;
  wordPattern().for_each(text, [&](const base::Match& match) {
    tokens.push_back(WordToken({.start = static_cast<std::int64_t>(match.start()),
                                .end = static_cast<std::int64_t>(match.end()),
                                .text = Text(match.str()),
                                .key = keyOf(match.str())}));
  });
  return tokens;
}

std::vector<Text> wordKeys(const std::vector<WordToken>& tokens) {
  std::vector<Text> keys;
  keys.reserve(tokens.size());
  for (const WordToken& token : tokens) keys.push_back(token->key);
  return keys;
}

std::vector<WordDiffOp> diffWordKeys(const std::vector<Text>& a, const std::vector<Text>& b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  const std::size_t width = m + 1;

  // The keys as small integers, so the table's inner loop compares numbers.
  std::unordered_map<TextView, std::uint32_t> ids;
  const auto idsOf = [&](const std::vector<Text>& keys) {
    std::vector<std::uint32_t> out;
    out.reserve(keys.size());
    for (const Text& key : keys) {
      out.push_back(ids.try_emplace(key, static_cast<std::uint32_t>(ids.size())).first->second);
    }
    return out;
  };
  const std::vector<std::uint32_t> x = idsOf(a);
  const std::vector<std::uint32_t> y = idsOf(b);

  // L[i][j]: the longest common subsequence of a[i..] and b[j..].
  std::vector<std::uint32_t> table((n + 1) * width, 0);
  const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return table[i * width + j]; };
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      at(i, j) = x[i] == y[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    }
  }

  std::vector<WordDiffOp> ops;
  DiffWalk walk(ops);
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n && j < m) {
    if (x[i] != y[j]) {
      // On a tie the live word is passed over first.
      if (at(i + 1, j) < at(i, j + 1)) {
        ++j;
      } else {
        ++i;
      }
      continue;
    }
    walk.flush(i, j);
    const std::size_t runA = i;
    const std::size_t runB = j;
    while (i < n && j < m && x[i] == y[j]) {
      ++i;
      ++j;
    }
    walk.equalRun(runA, i, runB, j);
  }
  walk.flush(n, m);
  return ops;
}

AnchorStats countAnchoredWords(const std::vector<WordDiffOp>& ops, std::int64_t existing, std::int64_t final) {
  std::int64_t anchored = 0;
  for (const WordDiffOp& op : ops) {
    if (op->kind == WordDiffKind::equal) anchored += op->aEnd - op->aStart;
  }
  return AnchorStats({.anchored = anchored, .existing = existing, .final = final});
}

AnchorStats anchorStatsFor(TextView liveText, TextView finalText) {
  const std::vector<WordToken> live = tokenizeWords(liveText);
  const std::vector<WordToken> final = tokenizeWords(finalText);
  const auto existing = static_cast<std::int64_t>(live.size());
  const auto finalCount = static_cast<std::int64_t>(final.size());
  return countAnchoredWords(diffWordKeys(wordKeys(live), wordKeys(final)), existing, finalCount);
}

bool tokensLooselyEqual(TextView x, TextView y) {
  const Text kx = asciiKeyOf(x);
  const Text ky = asciiKeyOf(y);
  if (kx.empty() || ky.empty()) return x == y;
  if (kx == ky) return true;
  if (kx.size() < 2 || ky.size() < 2) return false;
  return kx.find(ky) != Text::npos || ky.find(kx) != Text::npos;
}

}  // namespace app
