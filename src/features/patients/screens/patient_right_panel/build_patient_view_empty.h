#pragma once

#include <QWidget>

class QSvgRenderer;

// The right column while no patient is open: a picture and "Click on any
// patient to view their detail" on the background picture.
class BuildPatientViewEmpty final : public QWidget {
  Q_OBJECT
 public:
  explicit BuildPatientViewEmpty(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSvgRenderer* _background;
};
