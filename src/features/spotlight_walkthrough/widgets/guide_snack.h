#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// The guides' message at the bottom of the window: dark, white text, rounded.
class GuideSnack final : public QWidget {
  Q_OBJECT
 public:
  static constexpr QRgb kBackground = 0xFF18292E;
  static inline int visibleMs = 3000;

  // Shows the message over the window (replacing one already shown there).
  static GuideSnack* show(const QString& title, const QString& message, QWidget* window = nullptr);

  QString title() const;
  QString message() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  GuideSnack(const QString& title, const QString& message, QWidget* window);
  void _place();

  QLabel* _title = nullptr;
  QLabel* _message = nullptr;
};
