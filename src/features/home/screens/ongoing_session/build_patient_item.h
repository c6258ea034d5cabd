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
  // whenShown: a page of a pager of many. Its widgets are made when it is
  // first shown or asked about, and while it is hidden it only notes that it
  // is out of date and catches up when it shows: the cost of a card stays the
  // same however many other cards there are.
  enum class Build { now, whenShown };
  explicit BuildPatientItem(int index, QWidget* parent = nullptr, Build build = Build::now);

  int index() const { return _index; }
  void setIndex(int index);

  OngoingSessionCard* card() const;
  // The errors shown, in display order.
  const QList<SessionErrorModel>& shownErrors() const;
  // Whether its widgets exist yet.
  bool isBuilt() const { return _card != nullptr; }
  bool showsCompletion() const;
  bool showsErrors() const;
  int errorPage() const;
  // A terminate question of the card or of one of its error pages is open.
  bool asksToConfirm() const;
  ErrorDialogComponent* errorPageWidget(int page) const;

  // Computes everything afresh; what did not change is left alone.
  void rebuild();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void _build();
  // True when the page is off screen (or not built): it is then only marked out of date.
  bool _deferred();
  void _rebuildNow();
  void _refreshControlsNow();
  // Brings a page that was built lazily, or went out of date while hidden, up to date.
  void _catchUp() const;
  void _watchCard();
  void _layoutCover();
  // The page to show once the errors become next.
  int _pageAfterChange(const QList<SessionErrorModel>& next) const;
  void _turnErrorPage(int page);
  void _closeCurrentError();
  void _refreshControls();

  int _index;
  bool _lazy = false;
  bool _stale = false;
  // Its errors all cleared while it was away from view.
  bool _errorsWentAway = false;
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
