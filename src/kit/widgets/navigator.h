#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QStackedWidget;
class QWidget;

// Screen navigation of the root: a stack of full-window screens.
class Navigator final : public QObject {
  Q_OBJECT
 public:
  explicit Navigator(QStackedWidget* stack, QObject* parent = nullptr);
  ~Navigator() override;

  // The application's navigator, or nullptr before the root exists.
  static Navigator* root();

  void push(QWidget* screen);
  // Replaces the top screen; the old one is destroyed.
  void pushReplacement(QWidget* screen);
  // Clears the stack and shows screen alone.
  void pushAndRemoveAll(QWidget* screen);
  // Closes the top-most screen unless it is the last one.
  bool pop();
  QWidget* top() const;
  int depth() const;

 signals:
  void topChanged(QWidget* screen);

 private:
  QPointer<QStackedWidget> _stack;
  // Per covered screen, the widget that had the keyboard when another was pushed over it.
  QHash<QWidget*, QPointer<QWidget>> _focusBelow;
};
