#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>

class QLabel;
class QVariantAnimation;

// One pill of the session-logs and settings switch: icon and label, black
// while it stands for the page shown, easing between the two looks.
class AssistancePill final : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kAnimationMs = 180;

  AssistancePill(const QString& iconAsset, const QString& label, QWidget* parent = nullptr);

  bool isSelected() const { return _selected; }
  void setSelected(bool selected, bool animate);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _paintIcon(QPainter& painter, const QRectF& target, const QColor& ink);

  QString _iconAsset;
  bool _selected = false;
  bool _initialised = false;
  double _fill = 0;
  QVariantAnimation* _animation = nullptr;
  QImage _tinted;
  QColor _tintedFor;
};

// The header the session-logs and settings pages share, so that switching
// between them moves nothing: the small "ASSISTANCE" line over the page's
// title, and at the right the two pills in one white frame. The pill of the
// page shown does nothing; a tap on the other asks for its page.
class AssistanceHeader final : public QWidget {
  Q_OBJECT
 public:
  struct Pages {
    int sessionLogs = 0;
    int settings = 0;
  };
  AssistanceHeader(const QString& title, Pages pages, int currentPage, std::function<void(int)> onChangePage,
                   QWidget* parent = nullptr);

  // Selects the pill of page (the settings pill for any page but the session logs).
  void setCurrentPage(int page, bool animate = true);
  QLabel* titleLabel() const { return _title; }
  AssistancePill* sessionLogsPill() const { return _sessionLogs; }
  AssistancePill* settingsPill() const { return _settings; }

 private:
  Pages _pages;
  QLabel* _title = nullptr;
  AssistancePill* _sessionLogs = nullptr;
  AssistancePill* _settings = nullptr;
};
