#pragma once

#include <QWidget>

#include "core/utils/snackbar.h"

class QLabel;
class QProgressBar;

class QVBoxLayout;

// The frame both snack cards share: translucent corners and a soft shadow;
// returns the card's column, whose left margin leaves room for the accent strip.
QVBoxLayout* setUpSnackCard(QWidget* card, double scale);
// The white rounded card with its accent strip along the left edge.
void paintSnackCard(QWidget* card, double scale, const QColor& accent);

// Card of an ordinary snack: accent strip, icon, wrapping text, close cross
// and, for progress snacks, an indeterminate bar.
class SnackbarContent final : public QWidget {
  Q_OBJECT
 public:
  SnackbarContent(const SnackRequest& request, double scale, QWidget* parent = nullptr);

  QString text() const;
  SnackType type() const { return _type; }
  bool showsProgressBar() const { return _progressBar != nullptr; }

  static QColor accentOf(SnackType type);

 signals:
  void closeRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SnackType _type;
  double _scale;
  QLabel* _text = nullptr;
  QProgressBar* _progressBar = nullptr;
};

// Icon of a snack kind, drawn rather than loaded.
class SnackIcon final : public QWidget {
 public:
  SnackIcon(SnackType type, double size, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SnackType _type;
};
