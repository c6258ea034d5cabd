#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// The help button at the bottom right of the dashboard, over every page.
// Hovering shows the pill "Need Support?"; a click opens the help options:
// the two training bookings and "Raise an Issue".
class HelpFloatingButton final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPillAnimationMs = 200;
  static inline const QString kTechnicalTraining = QStringLiteral("Book a Technical Training");
  static inline const QString kClinicalTraining = QStringLiteral("Book a Clinical Training");
  static inline const QString kRaiseAnIssue = QStringLiteral("Raise an Issue");

  // host: the dashboard frame the button stands over; it follows its size.
  explicit HelpFloatingButton(QWidget* host);

  bool isHovered() const { return _isHovered; }
  // Width, in pixels at the current scale, that an action row at the bottom of
  // a page keeps free at its right end: the button stands over the frame there.
  static int reservedWidth();
  // Height, likewise, that a page keeps free at its foot where an action would
  // pass under the button.
  static int reservedHeight();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void _place();
  QRectF _pictureRect() const;
  double _fullPillWidth() const;

  bool _isHovered = false;
  // 0 hidden .. 1 fully grown.
  double _pillShown = 0;
  QVariantAnimation* _pillAnimation = nullptr;
};

// Opens the support-ticket form above the help button's place, over the
// window that holds context.
void openRaiseAnIssueDialog(QWidget* context);
