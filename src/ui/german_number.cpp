/*
 * Writes an unsigned count in decimal with a point between groups of three digits from the right:
 * 72000 gives "72.000".
 */
#include "german_number.h"

std::string GermanNumber(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += '.';
    text += digits[i];
  }
  return text;
}
