#pragma once

#include <QPointer>
#include <QWidget>

class HomeController;
class QLabel;

// The strip across the top of every dashboard page while the console cannot
// hear the broker although sessions are live or expected: it says so, with
// the time of the last data heard, and goes by itself when data flows again.
class LiveLinkBanner final : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kMessage = QStringLiteral("Live monitoring interrupted — reconnecting…");
  // After the broker refused the console: nothing reconnects until the doctor signs in again.
  static inline const QString kStoppedMessage =
      QStringLiteral("Live monitoring stopped — the broker refused the console. Sign in again to restart it.");

  explicit LiveLinkBanner(HomeController& home, QWidget* parent = nullptr);

  // The second line, as shown now.
  QString lastHeardText() const;
  QString messageText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _sync();

  QPointer<HomeController> _home;
  QLabel* _message = nullptr;
  QLabel* _lastHeard = nullptr;
};
