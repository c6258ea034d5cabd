#pragma once

#include <QKeyEvent>
#include <QPalette>
#include <QWidget>
#include <functional>

// The white card of a day's small pop-up, which takes the keyboard.
class WhiteCard : public QWidget {
 public:
  WhiteCard() {
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
  }
};

// A day's pop-up card which Escape closes. It takes the keyboard as it opens
// (the owner calls setFocus), so that an Escape pressed at once reaches it
// rather than whatever had the keyboard before.
class EscapeCard final : public WhiteCard {
 public:
  explicit EscapeCard(std::function<void()> onEscape) : _onEscape(std::move(onEscape)) {}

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
