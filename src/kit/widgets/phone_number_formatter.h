#pragma once

#include "kit/widgets/text_input_formatter.h"

// Keeps a ten-digit contact number: digits only, never a leading 0, never an
// eleventh digit. An edit that would break either rule is refused whole.
class PhoneNumberFormatter final : public TextInputFormatter {
 public:
  static constexpr int kMaxDigits = 10;
  TextEditValue formatEditUpdate(const TextEditValue& oldValue, const TextEditValue& newValue) const override;
};
