#pragma once

#include <QKeyEvent>
#include <QPalette>
#include <QWidget>
#include <functional>

// The white card of a day's small pop-up, which Escape closes. It takes the
// keyboard as it opens (the owner calls setFocus), so that an Escape pressed
// at once reaches it rather than whatever had the keyboard before.
class EscapeCard final : public QWidget {
 public:
  explicit EscapeCard(std::function<void()> onEscape) : _onEscape(std::move(onEscape)) {
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && _onEscape) {
      _onEscape();
      return;
    }
    QWidget::keyPressEvent(event);
  }

 private:
  std::function<void()> _onEscape;
};
