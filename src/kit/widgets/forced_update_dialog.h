#pragma once

#include <QDialog>

#include "data/models/installer_version_data.h"

class AppButton;
class QLabel;
class QProgressBar;
class QStackedWidget;

// The white card of the update dialog: banner, heading, text and an action
// area that shows the step the update is at.
class ForcedUpdateDialogContent final : public QWidget {
  Q_OBJECT
 public:
  // The action area: the two buttons, the download's progress, or installing.
  enum class Step { offered, downloading, installing };

  ForcedUpdateDialogContent(const InstallerVersionData& data, double scale, QWidget* parent = nullptr);

  const InstallerVersionData& data() const { return _data; }
  // progress (0..1) counts only while downloading.
  void showStep(Step step, double progress);
  // What failed in the last attempt, in a line of its own above the actions; empty hides it.
  void showFailure(const QString& text);
  // "Downloading… " + the whole percent, the fraction cut off.
  static QString downloadingText(double progress);

 signals:
  void remindLaterRequested();
  void installRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  InstallerVersionData _data;
  double _scale;
  QStackedWidget* _actions = nullptr;
  QProgressBar* _progressBar = nullptr;
  QLabel* _progressText = nullptr;
  QLabel* _failureText = nullptr;
};

// Modal, over a dark barrier across the window; a click on the barrier or Esc
// leaves it open. Only "Remind me Later" closes it.
class ForcedUpdateDialog final : public QDialog {
  Q_OBJECT
 public:
  ForcedUpdateDialog(const InstallerVersionData& data, QWidget* parent);

  ForcedUpdateDialogContent* content() const { return _content; }
  // The dialog on screen, or nullptr.
  static ForcedUpdateDialog* current();

 public slots:
  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _coverWindow();

  ForcedUpdateDialogContent* _content = nullptr;
};

// Opens the update dialog over window (the whole screen without one) and
// returns at once. One dialog at a time: an open one is replaced.
ForcedUpdateDialog* openForcedUpdateDialog(QWidget* window, const InstallerVersionData& data);
