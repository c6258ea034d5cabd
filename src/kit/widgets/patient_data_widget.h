#pragma once

#include <QFont>
#include <QWidget>

class QLabel;

// One "label : value" row of a record's read view: the grey label on one line,
// cut with an ellipsis when the row is too narrow, then the value, wrapping.
class PatientDataWidget final : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    QString label{};
    QString value{};
    double fontSize = 14;  // before the screen's sp
    QFont::Weight valueWeight = QFont::Medium;
  };

  explicit PatientDataWidget(Params params, QWidget* parent = nullptr);

  // The label as shown: the full "label : " or its cut form.
  QLabel* labelText() const { return _label; }
  QLabel* valueText() const { return _value; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _applyFonts();
  void _layoutChildren();
  int _labelWidthFor(int width) const;
  int _naturalLabelWidth() const;

  Params _params;
  QString _fullLabel;
  QLabel* _label = nullptr;
  QLabel* _value = nullptr;
};
