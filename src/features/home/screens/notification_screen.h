#pragma once

#include <QDateTime>
#include <QWidget>
#include <functional>

class QVBoxLayout;
struct NotificationModel;

// The home page's notifications view: the update notice and the sign-up
// notices, each with a button that has no action yet.
class NotificationScreen final : public QWidget {
  Q_OBJECT
 public:
  explicit NotificationScreen(QWidget* parent = nullptr);

  // The sign-up badge: first letters of the first and last words, as written.
  static QString initialsOf(const QString& name);
  // Whole hours from then to now, rounded down.
  static qint64 hoursAgo(const QDateTime& then, const QDateTime& now);
  // The moment the rows read "hours ago" against; tests put in their own.
  static void setClock(std::function<QDateTime()> clock);

  void rebuild();

 private:
  QWidget* _row(const NotificationModel& notice, int index, QWidget* parent);

  QVBoxLayout* _list = nullptr;
  QWidget* _rows = nullptr;
};
