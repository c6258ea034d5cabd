#pragma once

#include <QDateTime>
#include <QWidget>
#include <memory>
#include <optional>

#include "state/sessions/session_timeline_state.h"

class QFrame;
class QLabel;
class QListView;
class QAbstractButton;
class QPushButton;
class QStackedWidget;
class TimelineRowsModel;
class TimelineRowDelegate;

// The panel that slides in from the window's right edge over a dimmed
// backdrop and lists a session's recorded events: header, upload-failure
// banner, summary line, namespace filter chips and the event list (a view
// over a model, rows drawn as they scroll into view). "Close" closes it; a
// click on the backdrop does not. While it is open the keyboard stays in it,
// and one drawer at a time stands over a window.
class SessionTimelineDrawer final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSlideMs = 300;
  static constexpr double kWidthShare = 0.33;
  static constexpr double kMinWidth = 380;
  static constexpr double kMaxWidth = 500;
  // How long a filter chip takes to change its look.
  static constexpr int kChipFadeMs = 160;

  // Opens over the window of `context`, in place of a drawer open there; the
  // drawer deletes itself when closed.
  static SessionTimelineDrawer* show(QWidget* context, QList<SessionTimelineEvent> events,
                                     std::optional<QDate> sessionDate, std::optional<QDateTime> endedAt,
                                     std::optional<QDateTime> startedAt, std::optional<QDateTime> updatedAt);
  // 33 % of the window's width, kept within 380 to 500.
  static double drawerWidth(double windowWidth);

  SessionTimelineState& state() { return _state; }
  QFrame* panel() const { return _panel; }
  QListView* list() const { return _list; }
  // Where the link ("Show scores", "Show detail" and their "Hide") of the
  // listed row is, in the list's viewport; empty when the row has none.
  QRect linkRect(int row) const;
  // Rebuilds the parts that depend on the filters and foldings.
  void refresh();
  void closeDrawer();

 signals:
  void closed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SessionTimelineDrawer(QWidget* window, SessionTimelineState state);
  void layoutPanel();
  // Fonts, gaps and corners for the window's present size.
  void applyScale();
  void toggleLinkAt(const QPoint& position);

  SessionTimelineState _state;
  QFrame* _panel = nullptr;
  QWidget* _header = nullptr;
  QLabel* _title = nullptr;
  QLabel* _subtitle = nullptr;
  QPushButton* _close = nullptr;
  QLabel* _banner = nullptr;
  QLabel* _summary = nullptr;
  QWidget* _chipRow = nullptr;
  QListView* _list = nullptr;
  QLabel* _empty = nullptr;
  QStackedWidget* _body = nullptr;
  TimelineRowsModel* _model = nullptr;
  TimelineRowDelegate* _delegate = nullptr;
  QList<QAbstractButton*> _chips;
  double _scale = 0;
  bool _closing = false;
};
