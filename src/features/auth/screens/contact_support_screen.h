#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <vector>

#include "core/utils/one_submission.h"
#include "features/auth/widgets/fade_in_route.h"

class FormValidation;
class LoginFrame;
class TextController;

namespace contact_screen {

// The contact card: an e-mail address and a message for support.
class RightSection final : public QWidget {
  Q_OBJECT
 public:
  explicit RightSection(const QString& email, QWidget* parent = nullptr);

  // Validates and sends, once at a time; opens the confirmation once the backend took it.
  QCoro::Task<void> send();
  // Refreshes every design-unit size for the current window.
  void applyScale();

 private:
  std::vector<std::function<void()>> _scalers;
  FormValidation* _formKey = nullptr;
  TextController* _emailController = nullptr;
  TextController* _messageController = nullptr;
  OneSubmission _sending;
};

}  // namespace contact_screen

namespace contact_success_screen {

// The confirmation card: fixed content and the way back to sign-in.
class RightSection final : public QWidget {
  Q_OBJECT
 public:
  explicit RightSection(QWidget* parent = nullptr);
  void applyScale();

  // How long after the card appears a click on it is taken as the rest of
  // the double click that sent the message (Send lies under "Go Back" at
  // some window sizes); tests may shorten it.
  static constexpr std::chrono::milliseconds kArrivalGuard{800};
  static void setArrivalGuard(std::chrono::milliseconds guard);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<std::function<void()>> _scalers;
  QElapsedTimer _shown;
};

}  // namespace contact_success_screen

// Writing to support from the sign-in screen, with the address typed there.
class ContactScreen final : public FadeInRoute {
  Q_OBJECT
 public:
  explicit ContactScreen(QString email, QWidget* parent = nullptr);

  QString email() const { return _email; }

 private:
  QString _email;
  LoginFrame* _frame = nullptr;
};

// Shown once support has the message; "Go Back" returns to sign-in.
class ContactSuccessScreen final : public FadeInRoute {
  Q_OBJECT
 public:
  explicit ContactSuccessScreen(QWidget* parent = nullptr);

 private:
  LoginFrame* _frame = nullptr;
};
