#pragma once

#include <QProxyStyle>

// The platform's style with the console's own scroll bars: a faint track with
// the darker thumb standing where the view is, and no arrow buttons. The
// platform's light thumb on a darker groove reads as the thumb being wherever
// the content is not.
class ConsoleStyle final : public QProxyStyle {
  Q_OBJECT
 public:
  ConsoleStyle();

  // Makes this the application's style, once.
  static void install();

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                       const QWidget* widget = nullptr) const override;
  SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& pos,
                                   const QWidget* widget = nullptr) const override;
};
