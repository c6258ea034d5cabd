#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class CloseCrossButton;
class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class TextController;

// The dark filled button of the observation side. Disabled, its fill and
// label fade and it takes no taps.
class ObservationActionButton final : public QAbstractButton {
  Q_OBJECT
 public:
  ObservationActionButton(double scale, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  void setScale(double scale);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _scale;
};

// "Add Clinical Observations": a header bar with a close icon, the
// observation box bound to a text holder, a line for what happened to the
// text, and one action button at the right. The owner decides what the
// button and the close icon do.
class ClinicalObservationPanel final : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kHint =
      QStringLiteral("Add patients treatment response as well as improvements in core symptoms and functional status");
  static constexpr double kBoxHeight = 124;

  // observation: kept by the owner; the box shows it and writes every change back.
  ClinicalObservationPanel(TextController* observation, double scale, QWidget* parent = nullptr);

  QPlainTextEdit* box() const { return _box; }
  ObservationActionButton* actionButton() const { return _button; }
  QAbstractButton* closeButton() const;
  QLabel* statusLine() const { return _status; }

  // Sizes everything again at another scale; the box keeps its text, cursor and focus.
  void setScale(double scale);

  // While busy the text cannot change and neither control takes a tap.
  void setBusy(bool busy, const QString& buttonText);
  // A line under the box; an empty text hides it.
  void setStatus(const QString& text);
  // The observation is being saved: everything waits.
  void showSaving();
  // Saving failed: the text stays, for the doctor to copy, the close icon takes
  // taps again and the report goes on without it.
  void showSaveFailed(const QString& buttonText);

 signals:
  void closeRequested();
  void actionRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<TextController> _observation;
  double _scale;
  QWidget* _header = nullptr;
  QBoxLayout* _headerRow = nullptr;
  QLabel* _title = nullptr;
  QBoxLayout* _body = nullptr;
  QBoxLayout* _actions = nullptr;
  QPlainTextEdit* _box = nullptr;
  QLabel* _status = nullptr;
  ObservationActionButton* _button = nullptr;
  CloseCrossButton* _close = nullptr;
};
