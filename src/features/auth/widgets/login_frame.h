#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QLabel;
class TextLinkButton;

// One underlined link of the row below the card.
struct LoginFrameLink {
  QString text;
  QString objectName;
  QString address;
};

// The frame of the sign-in and contact-support screens: a background picture
// covering the window, a centred white card holding the screen's content
// between wide side margins, and a row of underlined links below the card.
// Sizes follow the window: rescaled() fires before every layout so the content
// can refresh its own design-unit sizes.
class LoginFrame final : public QWidget {
  Q_OBJECT
 public:
  static constexpr char kBackgroundAsset[] = "assets/images/login_background.svg";

  struct Params {
    // Shares of the window's width and height.
    double cardWidthShare = 0.5;
    double cardHeightShare = 0.65;
    // Inner margin left and right, design width units.
    double cardSideMargin = 200;
    // Design radius units; the right corners may stay square.
    double cornerRadius = 20;
    bool roundRightCorners = true;
    // The row's right end sits a quarter of the window's width from the right
    // edge; its bottom this share of the window's height above the bottom.
    double linksBottomShare = 0.135;
    QColor linkColor;
    QList<LoginFrameLink> links;
  };

  LoginFrame(Params params, QWidget* content, QWidget* parent = nullptr);

  QWidget* card() const { return _card; }
  QWidget* content() const { return _content; }
  // A label kept in the bottom right corner, 1 % of the width and 2 % of the
  // height in from the edges.
  void setCornerLabel(QLabel* label);
  // The card's box in this widget's coordinates for the current size.
  QRect cardRect() const;

  // The background picture covering size, cropped where it does not fit;
  // kept in the pixmap cache per size.
  static QPixmap backgroundPicture(const QSize& size);

 signals:
  void rescaled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void _relayout();

  Params _params;
  QWidget* _card = nullptr;
  QWidget* _content = nullptr;
  QWidget* _links = nullptr;
  QList<TextLinkButton*> _linkButtons;
  QPointer<QLabel> _cornerLabel;
};
