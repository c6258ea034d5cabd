#pragma once

#include <QString>
#include <optional>

// Form validators. Each returns none when the text is valid, otherwise the
// message shown under the field. A none input stands for a field with no text.
// Rules run in a fixed order and the first failing one decides the message.
class Validation final {
 public:
  Validation() = delete;

  static std::optional<QString> validateField(const std::optional<QString>& text);
  // Empty is valid: the e-mail is optional wherever this is used alone.
  static std::optional<QString> validateEmail(const std::optional<QString>& text);
  static std::optional<QString> validateSex(const std::optional<QString>& text);
  static std::optional<QString> validateHandedness(const std::optional<QString>& text);
  // Shares the handedness message: its one user is the handedness dropdown.
  static std::optional<QString> validateMandatoryDropdown(const std::optional<QString>& text);
  static std::optional<QString> validateAge(const std::optional<QString>& text);
  static std::optional<QString> validatePhoneNumber(const std::optional<QString>& text);
  static std::optional<QString> validateFirstNameField(const std::optional<QString>& text);
  // Optional field: only a non-empty last name is checked.
  static std::optional<QString> validateLastNameField(const std::optional<QString>& text);

  // New password of the password reset: every missing rule is named.
  static std::optional<QString> validateNewPassword(const std::optional<QString>& text);
  static std::optional<QString> validateConfirmPassword(const std::optional<QString>& text, const QString& newPassword);
  // Optional: a blank address passes.
  static std::optional<QString> validateAddress(const std::optional<QString>& text);
  // Optional: a blank dosage passes; otherwise its digits and dots must make a positive number.
  static std::optional<QString> validateDosage(const std::optional<QString>& text);

  // Only the ASCII digits of the text, as the backend expects phone numbers.
  static QString cleanPhoneNumber(const QString& text);
};
