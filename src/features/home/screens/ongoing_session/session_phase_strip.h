#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include "data/models/session_data_model.h"

// The light-green band at the foot of a session card: the delivered
// stimulation time, then how far the pre-EEG, tDCS and post-EEG phases have come.
class SessionPhaseStrip final : public QWidget {
  Q_OBJECT
 public:
  enum class MarkerLook { done, skipped, pending };
  struct Label {
    QString text;
    QColor color;
    friend bool operator==(const Label&, const Label&) = default;
  };
  struct Element {
    bool isBar = false;
    MarkerLook look = MarkerLook::pending;  // markers
    double fill = 0;                        // bars: 0..1
    bool thick = false;                     // bars: 8 units rather than 4
    friend bool operator==(const Element&, const Element&) = default;
  };
  struct Layout {
    QString pill;
    QList<Label> labels;
    QList<Element> elements;
    friend bool operator==(const Layout&, const Layout&) = default;
  };

  static inline const QString kPillTooltip = QStringLiteral(
      "Stimulation is the active tDCS time actually delivered \u2014 the total\n"
      "elapsed time minus any time the session was paused for interruptions\n"
      "(device disconnect, tDCS fault, or the app in the background).\n"
      "Total is the overall wall-clock time since the session started.");

  static Layout layoutFor(const SessionData& session);

  explicit SessionPhaseStrip(QWidget* parent = nullptr);
  // Repaints only when what it shows changed.
  void setSession(const SessionData& session);
  const Layout& currentLayout() const { return _layout; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QRectF _pillRect() const;

  Layout _layout;
};
