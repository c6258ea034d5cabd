#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "kit/password_flow/password_flow.h"

class AppButton;
class AppTextField;
class FormValidation;
class OtpCodeField;
class QBoxLayout;
class QLabel;
class QToolButton;
class TextController;
class TextLinkButton;
class WaitTooltip;

// What a screen that shows the password flow gives: the few texts and the
// looks in which the sign-in card and the settings page differ, and the names
// of the parts. Sizes are design units; text sizes go through design::sp.
struct PasswordFlowLook {
  struct Names {
    QString emailStep, otpStep, resetStep;
    QString title, subtitle, note;
    QString email, sendCode, leave;
    QString codeEntry, codeError, resend, codeBack, verify;
    // Only the grey buttons have a wait button apart from "Back".
    QString wait, waitArea, waitTooltip;
    QString newPassword, newEye, confirmPassword, confirmEye, resetBack, resetSubmit;
  };
  // The buttons under each step. grey: "Back" filled grey, the way out of
  // the e-mail step an outlined NewAppButton, a faded wait button that
  // explains itself in a tooltip, and "Verify OTP" faded and inert until the
  // code is whole. outlined: every left button outlined (disabled while the
  // code step waits), every right one filled, all of one height, and
  // "Verify OTP" always ready (an incomplete code is then an error).
  enum class Buttons { grey, outlined };
  struct Gaps {
    double emailToNote;
    double noteToEmailButtons;
    double titleToNote;
    double noteToCode;
    double noteToPasswords;
    double passwordsToButtons;
  };

  Names names;
  QString emailTitle;
  // The button that leaves the flow from the e-mail step.
  QString leaveLabel;
  Buttons buttons;
  // Field labels as a line over the field rather than floating in it.
  bool labelsAboveFields;
  // The code entry takes the keyboard when its step opens and after a resend.
  bool focusCodeEntry;

  double titleSize;
  QColor subtitleColor;
  double subtitleSize;
  QColor noteBorder;
  double noteTextSize;
  double codeCellSize;
  double codeCellGap;
  double codeTextSize;
  double codeErrorSize;
  double resendSize;
  QColor resendWaitingColor;
  double eyeSize;
  Gaps gaps;
};

// One step of a password flow as a screen shows it, built for the flow's step
// at the time. The screen replaces it when the step changes and refreshes it
// on every other change of the flow.
class PasswordFlowStep final : public QWidget {
  Q_OBJECT
 public:
  PasswordFlowStep(PasswordFlow& flow, const PasswordFlowLook& look, QWidget* parent = nullptr);

  PasswordFlow::Step step() const { return _step; }
  // Shows what changes within a step: the note, hidden or shown passwords,
  // the refused code and both countdowns.
  void refresh();
  // Refreshes every design-unit size for the current window.
  void applyScale();

 private:
  void _buildEmailStep();
  void _buildOtpStep();
  void _buildResetStep();

  void _onScale(std::function<void()> apply);
  void _addGap(double designHeight);
  void _addTitle(const QString& text);
  void _addNote();
  AppTextField* _addField(const QString& label, TextController* controller, const QString& hint, bool obscure,
                          std::function<std::optional<QString>(const std::optional<QString>&)> validator,
                          QToolButton* eye, bool last, std::function<void()> onSubmitted);
  QToolButton* _eyeButton(const QString& objectName, std::function<void()> toggle);
  void _addButtons(QWidget* left, AppButton* right);
  AppButton* _outlinedLeft(const QString& text, std::function<void()> onTap);
  QWidget* _buildWaitArea();
  void _showWaitTooltip();
  void _focusCodeEntrySoon();
  void _refreshGreyCodeButtons();
  void _refreshOutlinedCodeButton();

  PasswordFlow& _flow;
  const PasswordFlowLook _look;
  PasswordFlow::Step _step;
  QBoxLayout* _column = nullptr;
  FormValidation* _form = nullptr;
  std::vector<std::function<void()>> _scalers;

  QLabel* _note = nullptr;
  AppTextField* _newPassword = nullptr;
  QToolButton* _newEye = nullptr;
  AppTextField* _confirmPassword = nullptr;
  QToolButton* _confirmEye = nullptr;
  OtpCodeField* _codeEntry = nullptr;
  QLabel* _codeError = nullptr;
  TextLinkButton* _resend = nullptr;
  AppButton* _codeBack = nullptr;
  QWidget* _waitArea = nullptr;
  AppButton* _wait = nullptr;
  AppButton* _verify = nullptr;
  std::optional<bool> _verifyShownReady;
  QPointer<WaitTooltip> _waitTooltip;
};
