#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

// A whole-number score from 0 to 5000: a digits-only line with an up and a
// down step button. What is typed stays as typed ("007") while the number
// it reads as is reported; only a clamped value replaces the text.
class ScoreStepperField final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinScore = 0;
  static constexpr int kMaxScore = 5000;

  ScoreStepperField(const QString& initialValue, std::function<void(const QString&)> onChanged,
                    QWidget* parent = nullptr);

  QLineEdit* line() const { return _controller; }
  QToolButton* upButton() const { return _up; }
  QToolButton* downButton() const { return _down; }
  int currentValue() const;
  void increment() { _setValue(currentValue() + 1); }
  void decrement() { _setValue(currentValue() - 1); }

 private:
  void _setValue(int value);
  void _onTyped(const QString& text);

  QLineEdit* _controller;
  QToolButton* _up;
  QToolButton* _down;
  std::function<void(const QString&)> _onChanged;
};
