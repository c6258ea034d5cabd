#pragma once

#include <QWidget>

#include "core/utils/snackbar.h"

class QLabel;
class QAbstractButton;

// Card of the installer-ready snack: the card and strip of an ordinary snack,
// a download-done icon, the text, a close cross and one filled action button.
class UpdateSnackbarContent final : public QWidget {
  Q_OBJECT
 public:
  UpdateSnackbarContent(const ActionSnackRequest& request, double scale, QWidget* parent = nullptr);

  QString text() const;
  QAbstractButton* actionButton() const { return _action; }

 signals:
  void closeRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _scale;
  QLabel* _text = nullptr;
  QAbstractButton* _action = nullptr;
};
