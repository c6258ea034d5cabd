#pragma once

#include <QDialog>
#include <QPointer>

#include "data/models/installer_version_data.h"

class AppButton;
class InstallerUpdateController;
class QLabel;
class QProgressBar;
class QStackedWidget;

// The white card of the update dialog: banner, heading, text and an action
// area that follows the controller's state and progress.
class ForcedUpdateDialogContent final : public QWidget {
  Q_OBJECT
 public:
  ForcedUpdateDialogContent(const InstallerVersionData& data, InstallerUpdateController& controller, double scale,
                            QWidget* parent = nullptr);

  const InstallerVersionData& data() const { return _data; }
  // "Downloading… " + the whole percent, the fraction cut off.
  static QString downloadingText(double progress);

 signals:
  void remindLaterRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _refresh();

  InstallerVersionData _data;
  QPointer<InstallerUpdateController> _controller;
  double _scale;
  QStackedWidget* _actions = nullptr;
  QProgressBar* _progressBar = nullptr;
  QLabel* _progressText = nullptr;
};

// Modal, over a dark barrier across the window; a click on the barrier or Esc
// leaves it open. Only "Remind me Later" closes it.
class ForcedUpdateDialog final : public QDialog {
  Q_OBJECT
 public:
  ForcedUpdateDialog(const InstallerVersionData& data, InstallerUpdateController& controller, QWidget* parent);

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

// Opens the update dialog over the application's window and returns at once.
// One dialog at a time: an open one is replaced.
ForcedUpdateDialog* openForcedUpdateDialog(InstallerUpdateController& controller, const InstallerVersionData& data);
// The same for the registered controller.
void showForcedUpdateDialog(const InstallerVersionData& data);
