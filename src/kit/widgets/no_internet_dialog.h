#pragma once

#include <QDialog>

class QAbstractButton;

// The modal "No Internet" notice. Esc, the window's close and clicks outside
// leave it open: only closeDialog() (or destruction) ends it.
class NoInternetDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit NoInternetDialog(QWidget* parent);

  // Closes the dialog once; later calls do nothing.
  void closeDialog();
  QAbstractButton* checkInternetButton() const { return _checkButton; }

 signals:
  void checkInternetRequested();

 public slots:
  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QAbstractButton* _checkButton = nullptr;
  bool _closed = false;
};
