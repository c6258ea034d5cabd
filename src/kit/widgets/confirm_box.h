#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "kit/widgets/rounded_fill.h"

class AppButton;
class QLabel;
class QWidget;

// For a question drawn in place (a card over a page, a face of a stack):
// while it shows, its safe button has the keyboard, so Enter takes the safe
// answer, Escape runs cancel, and neither reaches the page behind. When it
// hides, the keyboard goes back to where it was.
void holdConfirmKeys(QWidget* confirmation, QWidget* safe, std::function<void()> cancel);

// A two-button question over the window of parent, without a nested event
// loop: the console's own card, the window dimmed behind it, its title inside.
// The "no" answer is the default, so Enter never takes the destructive one.
// True for yes, false for no, none when Escape closed it or it went away.
// The caller resumes on a later turn of the loop, never inside the answer's
// click or the card's destruction; it checks its own widgets before use.
// The card is named `name`, its buttons `name`_no and `name`_yes.
QCoro::Task<std::optional<bool>> askConfirm(QWidget* parent, const QString& name, const QString& title,
                                            const QString& text, const QString& noText, const QString& yesText);

// The card askConfirm shows.
class ConfirmCard final : public RoundedFill {
  Q_OBJECT
 public:
  ConfirmCard(const QString& name, const QString& title, const QString& text, const QString& noText,
              const QString& yesText);

  // How the two answers read. destructive (the default): "yes" loses or ends
  // something, filled red, and "no" is the quiet outlined one. affirmative:
  // "yes" goes on with what the doctor asked for, filled dark, and "no" is red
  // text without fill.
  enum class Look { destructive, affirmative };
  void setLook(Look look);
  Look look() const { return _look; }

  QLabel* title() const { return _title; }
  QLabel* text() const { return _text; }
  AppButton* noButton() const { return _no; }
  AppButton* yesButton() const { return _yes; }

 signals:
  // nullopt: closed without an answer.
  void answered(std::optional<bool> yes);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  Look _look = Look::destructive;
  QLabel* _title = nullptr;
  QLabel* _text = nullptr;
  AppButton* _no = nullptr;
  AppButton* _yes = nullptr;
};
