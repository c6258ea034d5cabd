#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class QVariantAnimation;
class QSvgRenderer;

// One pill of the page switch: black with white icon and semi-bold text when
// selected, transparent with grey icon and text otherwise, easing between
// the two over kAnimationMs.
class PageTabPill final : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kAnimationMs = 180;

  PageTabPill(const QString& iconPath, const QString& label, QWidget* parent = nullptr);

  void setSelected(bool selected);
  bool isSelected() const { return _selected; }
  void setScale(double scale);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSvgRenderer* _icon = nullptr;
  QVariantAnimation* _fade = nullptr;
  bool _selected = false;
  double _selectedness = 0;  // 0 plain .. 1 selected, animated
  double _scale = 1;
};

// The "Session Logs" and "Settings" pills in a white, outlined box; the pill
// of the page shown is selected, and a tap on the other changes the page.
class PageTabPills final : public QWidget {
  Q_OBJECT
 public:
  // currentPage: the dashboard's page index; onChangePage(3 or 4).
  PageTabPills(int currentPage, std::function<void(int)> onChangePage, QWidget* parent = nullptr);

  void setCurrentPage(int page);
  void setScale(double scale);
  PageTabPill* sessionLogsPill() const { return _sessionLogs; }
  PageTabPill* settingsPill() const { return _settings; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PageTabPill* _sessionLogs = nullptr;
  PageTabPill* _settings = nullptr;
  std::function<void(int)> _onChangePage;
  double _scale = 1;
};
