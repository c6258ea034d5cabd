#pragma once

#include <QList>
#include <QMetaObject>
#include <QWidget>

#include "data/models/error_model.h"

class BlankSessionCard;
class ErrorDialogComponent;
class OngoingSessionCard;
class PagerDots;
class QAbstractButton;
class QLabel;
class QStackedWidget;
class SessionNavButton;

// One page of the session pager: the card of the live patient at `index`
// (the blank card when there is none) and over it, while the card has
// errors, a dimmed layer with the pager of its errors, or the notice that
// the session's tasks are done. Redraws only what changed.
class BuildPatientItem final : public QWidget {
  Q_OBJECT
 public:
  explicit BuildPatientItem(int index, QWidget* parent = nullptr);

  int index() const { return _index; }
  void setIndex(int index);

  OngoingSessionCard* card() const { return _card; }
  // The errors shown, in display order.
  const QList<SessionErrorModel>& shownErrors() const { return _errors; }
  bool showsCompletion() const;
  bool showsErrors() const;
  int errorPage() const;
  ErrorDialogComponent* errorPageWidget(int page) const;

  // Computes everything afresh; what did not change is left alone.
  void rebuild();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _watchCard();
  void _layoutCover();
  void _turnErrorPage(int page);
  void _closeCurrentError();
  void _refreshControls();

  int _index;
  QList<SessionErrorModel> _errors;
  QMetaObject::Connection _cardWatch;

  OngoingSessionCard* _card = nullptr;
  BlankSessionCard* _blank = nullptr;
  QWidget* _cover = nullptr;
  QWidget* _panel = nullptr;
  QWidget* _completion = nullptr;
  QWidget* _errorArea = nullptr;
  QStackedWidget* _errorPager = nullptr;
  SessionNavButton* _back = nullptr;
  SessionNavButton* _forward = nullptr;
  PagerDots* _dots = nullptr;
  QAbstractButton* _mute = nullptr;
  QAbstractButton* _close = nullptr;
};
