/*
 * Rewrites a field's edit by passing the new text and caret through a chain of formatters, each
 * free to change or refuse it.
 */
#include "kit/widgets/text_input_formatter.h"

#include <algorithm>

TextEditValue DigitsOnlyFormatter::formatEditUpdate(const TextEditValue&, const TextEditValue& newValue) const {
  TextEditValue out;
  for (qsizetype i = 0; i < newValue.text.size(); ++i) {
    const QChar c = newValue.text.at(i);
    if (c < u'0' || c > u'9') continue;
    out.text.append(c);
    // Counts the kept digits before the caret: "a1b2" with the caret at 3 becomes "12" with it at
    // 1.
    if (i < newValue.cursor) ++out.cursor;
  }
  return out;
}

TextEditValue LengthLimitingFormatter::formatEditUpdate(const TextEditValue& oldValue,
                                                        const TextEditValue& newValue) const {
  // A negative limit means no limit.
  if (_maxLength < 0 || newValue.text.size() <= _maxLength) return newValue;
  if (oldValue.text.size() == _maxLength) return oldValue;
  return {newValue.text.left(_maxLength), std::min(newValue.cursor, _maxLength)};
}

TextEditValue applyFormatters(const TextInputFormatters& formatters, const TextEditValue& oldValue,
                              const TextEditValue& newValue) {
  TextEditValue value = newValue;
  for (const auto& formatter : formatters) {
    // Null entries are skipped; each formatter is given the same old value.
    if (formatter) value = formatter->formatEditUpdate(oldValue, value);
  }
  return value;
}
