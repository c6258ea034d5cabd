#pragma once

#include <QWidget>
#include <functional>

#include "core/utils/responsive.h"

// The scale record of the window that holds widget.
Responsive responsiveOf(const QWidget* widget);

// Rebuilds its content from a fresh scale record whenever the window's size
// changes, so screens always reflect the current window.
class ResponsiveBuilder : public QWidget {
  Q_OBJECT
 public:
  using Builder = std::function<QWidget*(QWidget* parent, const Responsive& r)>;
  explicit ResponsiveBuilder(Builder builder, QWidget* parent = nullptr);
  QWidget* content() const { return _content; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void _rebuild();
  Builder _builder;
  QWidget* _content = nullptr;
  QWidget* _watchedWindow = nullptr;
  QSize _builtFor;
};

// A page centred in the space given, limited to the tier's content width,
// inside the page padding.
class ResponsivePage final : public QWidget {
  Q_OBJECT
 public:
  explicit ResponsivePage(QWidget* child, QWidget* parent = nullptr);
  QWidget* child() const { return _child; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _child;
};
