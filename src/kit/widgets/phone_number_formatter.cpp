/*
 * Reduces an edit to its ASCII digits and then either accepts them whole, with the caret moved to
 * the end, or returns the previous value.
 */
#include "kit/widgets/phone_number_formatter.h"

TextEditValue PhoneNumberFormatter::formatEditUpdate(const TextEditValue& oldValue,
                                                     const TextEditValue& newValue) const {
  QString digits;
  for (const QChar c : newValue.text) {
    if (c >= u'0' && c <= u'9') digits.append(c);
  }
  if (digits.isEmpty()) return {};
  // With ten digits held, typing another gives eleven and the old value stays.
  if (digits.startsWith(u'0') || digits.size() > kMaxDigits) return oldValue;
  return {digits, static_cast<int>(digits.size())};
}
