#include "kit/widgets/confirm_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "core/utils/wake_latch.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/held_keys.h"
#include "kit/widgets/live_cover.h"
#include "kit/widgets/modal_barrier.h"

namespace {
// The card's largest size in design units; it shrinks with a smaller window.
constexpr QSizeF kCardSize(460, 230);

class ConfirmKeys final : public QObject {
 public:
  ConfirmKeys(QWidget* confirmation, QWidget* safe, std::function<void()> cancel)
      : QObject(confirmation), _confirmation(confirmation), _safe(safe), _cancel(std::move(cancel)) {
    confirmation->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != _confirmation) return false;
    switch (event->type()) {
      case QEvent::Show: {
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr || !_confirmation->isAncestorOf(focused)) _focusBefore = focused;
        if (_safe) _safe->setFocus(Qt::OtherFocusReason);
        break;
      }
      case QEvent::Hide:
        if (_focusBefore && _focusBefore->isVisible()) _focusBefore->setFocus(Qt::OtherFocusReason);
        _focusBefore = nullptr;
        break;
      case QEvent::KeyPress: {
        // Keys a button of the question left unhandled: the safe answer, never the page's.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter && key->key() != Qt::Key_Escape) break;
        if (!HeldKeys::isRepeat(*key) && _cancel) _cancel();
        return true;
      }
      default:
        break;
    }
    return false;
  }

 private:
  QWidget* _confirmation;
  QPointer<QWidget> _safe;
  QPointer<QWidget> _focusBefore;
  std::function<void()> _cancel;
};
}  // namespace

void holdConfirmKeys(QWidget* confirmation, QWidget* safe, std::function<void()> cancel) {
  confirmation->setFocusPolicy(Qt::StrongFocus);
  new ConfirmKeys(confirmation, safe, std::move(cancel));
}

ConfirmCard::ConfirmCard(const QString& name, const QString& title, const QString& text, const QString& noText,
                         const QString& yesText)
    : RoundedFill(AppColors::kWhite, RoundedFill::designRadius(16), nullptr) {
  setObjectName(name);
  // Clicked, it keeps the keyboard from the page behind; Tab passes it by, for
  // it shows no sign of having the keyboard: its buttons do.
  setFocusPolicy(Qt::ClickFocus);
  auto* column = new QVBoxLayout(this);
  _title = new QLabel(title, this);
  _title->setObjectName(name + QStringLiteral("_title"));
  _title->setWordWrap(true);
  setFieldTextColor(_title, QColor::fromRgba(AppColors::kValueText));
  column->addWidget(_title);
  _text = new QLabel(text, this);
  _text->setObjectName(name + QStringLiteral("_text"));
  _text->setWordWrap(true);
  setFieldTextColor(_text, QColor::fromRgba(AppColors::kMutedText));
  column->addWidget(_text);
  column->addStretch(1);

  // "Yes" is always the answer that loses or ends something: it reads as such,
  // and the safe "no" (the default) as the quiet one.
  const auto button = [&](const QString& label, bool filled, std::optional<bool> answer) {
    auto* made = new AppButton({.text = label,
                                .onTap = [this, answer] { emit answered(answer); },
                                .color = QColor::fromRgba(filled ? AppColors::kError : AppColors::kWhite),
                                .borderColor = QColor::fromRgba(filled ? AppColors::kError
                                                                       : AppColors::kDialogCancelBorder),
                                .textColor = QColor::fromRgba(filled ? AppColors::kWhite : AppColors::kDialogCancelText),
                                .fontWeight = QFont::DemiBold,
                                .isFilled = filled,
                                .showBorder = !filled},
                               this);
    made->setFocusPolicy(Qt::StrongFocus);
    return made;
  };
  _no = button(noText, false, false);
  _no->setObjectName(name + QStringLiteral("_no"));
  _yes = button(yesText, true, true);
  _yes->setObjectName(name + QStringLiteral("_yes"));
  auto* buttons = new QHBoxLayout();
  column->addLayout(buttons);
  buttons->addWidget(_no, 1);
  buttons->addWidget(_yes, 1);
  // Sized for the window it opens in, and again whenever that window is resized under it.
  design::follow(this, [this, column, buttons] {
    const int pad = qRound(design::w(28));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(qRound(design::h(12)));
    buttons->setSpacing(qRound(design::w(16)));
    _title->setFont(fieldFont(design::sp(20), 700));
    _text->setFont(fieldFont(design::sp(16)));
    const double height = qMax(36.0, design::h(46));
    for (AppButton* answer : {_no, _yes}) {
      AppButton::Params params = answer->params();
      params.height = height;
      params.fontSize = design::sp(16);
      params.radius = height / 2;
      answer->setParams(std::move(params));
    }
  });
}

void ConfirmCard::setLook(Look look) {
  _look = look;
  const bool affirmative = look == Look::affirmative;
  AppButton::Params no = _no->params();
  no.color = QColor::fromRgba(AppColors::kWhite);
  no.isFilled = false;
  no.showBorder = !affirmative;
  no.borderColor = QColor::fromRgba(AppColors::kDialogCancelBorder);
  no.textColor = QColor::fromRgba(affirmative ? AppColors::kError : AppColors::kDialogCancelText);
  _no->setParams(std::move(no));
  AppButton::Params yes = _yes->params();
  yes.color = QColor::fromRgba(affirmative ? AppColors::kPrimaryButton : AppColors::kError);
  yes.borderColor = yes.color;
  yes.textColor = QColor::fromRgba(AppColors::kWhite);
  _yes->setParams(std::move(yes));
}

void ConfirmCard::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The default is the answer that keeps what the doctor has.
      emit answered(false);
      return;
    case Qt::Key_Escape:
      emit answered(std::nullopt);
      return;
    default:
      RoundedFill::keyPressEvent(event);
  }
}

void ConfirmCard::showEvent(QShowEvent* event) {
  RoundedFill::showEvent(event);
  // Keys must reach the card, not a field of the form behind the dim.
  _no->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<std::optional<bool>> askConfirm(QWidget* parent, const QString& name, const QString& title,
                                            const QString& text, const QString& noText, const QString& yesText) {
  QWidget* window = parent != nullptr ? parent->window() : nullptr;
  if (window == nullptr) co_return std::nullopt;
  const QPointer<QWidget> focusBefore = QApplication::focusWidget();
  auto* card = new ConfirmCard(name, title, text, noText, yesText);
  // A question never stands between the doctor and a live patient's controls,
  // and stays above the layer that asked it.
  auto* live = new LiveCover(new ModalBarrier(window, card, kCardSize), card);
  live->setAsker(parent);
  card->show();
  card->setFocus(Qt::OtherFocusReason);

  WakeLatch latch;
  std::optional<bool> answer;
  bool decided = false;
  // The caller resumes on a later turn in every case: outside the click that
  // answered and outside the card's (and its barrier's) destruction, whichever
  // of the wake and the barrier's deferred delete comes first.
  QObject::connect(card, &ConfirmCard::answered, latch.context(), [&, card](std::optional<bool> yes) {
    if (decided) return;
    decided = true;
    answer = yes;
    ModalBarrier::dismissCard(card);
    latch.wakeLater();
  });
  // Gone with its window: no answer, once it is gone.
  QObject::connect(card, &QObject::destroyed, latch.context(), [&latch] { latch.wakeLater(); });
  // What it asked about is gone: so is the question, without an answer.
  if (parent != window) {
    QObject::connect(parent, &QObject::destroyed, card, [card] { emit card->answered(std::nullopt); });
  }
  co_await latch;
  if (focusBefore && focusBefore->isVisible()) focusBefore->setFocus(Qt::OtherFocusReason);
  co_return answer;
}
