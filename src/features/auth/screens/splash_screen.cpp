#include "features/auth/screens/splash_screen.h"

#include <QSvgWidget>
#include <QVBoxLayout>

#include "core/utils/design_scale.h"

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("splash_screen"));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  auto* layout = new QVBoxLayout(this);
  auto* logo = new QSvgWidget(QStringLiteral(":/images/logo.svg"), this);
  logo->setObjectName(QStringLiteral("splash_logo"));
  logo->setFixedSize(qRound(design::w(480)), qRound(design::w(160)));
  layout->addStretch();
  layout->addWidget(logo, 0, Qt::AlignCenter);
  layout->addStretch();
}
