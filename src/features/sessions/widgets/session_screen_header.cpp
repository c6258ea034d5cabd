/*
 * Builds the title row and background shared by the session data screens. The row makes its title
 * with the same text helper that screens can call for their own labels. The button and title are
 * children of the screen, while the row is returned without a parent, so the caller has to place
 * it in a layout.
 */
#include "features/sessions/widgets/session_screen_header.h"

#include <QHBoxLayout>
#include <QLabel>

#include "core/constants/chart_theme.h"
#include "kit/widgets/app_icon_button.h"

QLabel* sessionScreenText(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  label->setFont(font);
  return label;
}

QHBoxLayout* sessionScreenHeader(QWidget* screen, const QString& title, const QString& backKey,
                                 const QString& titleKey, std::function<void()> onBack) {
  auto* header = new QHBoxLayout;
  AppIconButton::Params back;
  back.onTap = std::move(onBack);
  auto* backButton = new AppIconButton(back, screen);
  backButton->setObjectName(backKey);
  header->addWidget(backButton);
  header->addSpacing(16);
  auto* titleLabel = sessionScreenText(title, 30, QFont::DemiBold, screen);
  titleLabel->setObjectName(titleKey);
  header->addWidget(titleLabel);
  return header;
}

void fillChartScreenBackground(QWidget* screen) {
  // A child widget does not paint its Window colour by itself, so the palette change below needs
  // this to show.
  screen->setAutoFillBackground(true);
  QPalette background = screen->palette();
  background.setColor(QPalette::Window, QColor::fromRgba(ChartColors::kScreenBackground));
  screen->setPalette(background);
}
