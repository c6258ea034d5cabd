#pragma once

#include <QList>
#include <QString>
#include <memory>

// The text of a field with its caret, before or after one edit.
struct TextEditValue {
  QString text{};
  int cursor = 0;
  bool operator==(const TextEditValue&) const = default;
};

// Rewrites or refuses an edit: given the value before and the value the edit
// would give, returns the value to show. Returning the old value refuses it.
class TextInputFormatter {
 public:
  virtual ~TextInputFormatter() = default;
  virtual TextEditValue formatEditUpdate(const TextEditValue& oldValue, const TextEditValue& newValue) const = 0;
};

using TextInputFormatters = QList<std::shared_ptr<const TextInputFormatter>>;

// Lets only the digits 0 to 9 through; the caret keeps its place among them.
class DigitsOnlyFormatter final : public TextInputFormatter {
 public:
  TextEditValue formatEditUpdate(const TextEditValue& oldValue, const TextEditValue& newValue) const override;
};

// Stops the text at a number of characters: a field already full refuses
// more, any other edit is cut at the limit.
class LengthLimitingFormatter final : public TextInputFormatter {
 public:
  explicit LengthLimitingFormatter(int maxLength) : _maxLength(maxLength) {}
  TextEditValue formatEditUpdate(const TextEditValue& oldValue, const TextEditValue& newValue) const override;

 private:
  int _maxLength;
};

// Runs the formatters in order, each on the previous one's result.
TextEditValue applyFormatters(const TextInputFormatters& formatters, const TextEditValue& oldValue,
                              const TextEditValue& newValue);
