#pragma once
// The spoken keys of the formatter's unit table that hold a phrase of
// several words, among single-word keys the unit matcher leaves out.
#include <string>
#include <vector>

namespace corvane::test {

inline const std::vector<std::u32string>& unit_table_phrases() {
  static const std::vector<std::u32string> keys = {
      U"milligrams", U"centimeters", U"centimeter", U"centimeters squared", U"centimeter squared",
      U"cm squared", U"millimeters squared", U"millimeter squared", U"mm squared", U"millimeters",
      U"percent", U"degrees fahrenheit", U"degrees celsius", U"degrees", U"beats per minute",
      U"breaths per minute", U"millimeters of mercury", U"mm of mercury", U"mm hg"};
  return keys;
}

}  // namespace corvane::test
