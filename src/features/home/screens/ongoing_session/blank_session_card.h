#pragma once

#include <QWidget>

// The page of the session pager when no session runs there: says so, and
// offers adding a patient and scheduling a session.
class BlankSessionCard final : public QWidget {
  Q_OBJECT
 public:
  explicit BlankSessionCard(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
