#pragma once

#include <QWidget>

class BusySpinner;

// The page of the session pager when no session runs there: says so, and
// offers adding a patient and scheduling a session. Until the console knows
// which sessions run it shows only that it is loading.
class BlankSessionCard final : public QWidget {
  Q_OBJECT
 public:
  explicit BlankSessionCard(QWidget* parent = nullptr);

  void setLoading(bool loading);
  bool isLoading() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* _content = nullptr;
  BusySpinner* _spinner = nullptr;
};
