#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QSizeF>
#include <QStringList>
#include <optional>

class CarouselPage;
class LiveCover;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QSpacerItem;
class QVariantAnimation;
class QWidget;

// A picture carousel shown as a modal card: pages change only through its
// buttons, and it is left only through them (the back action is refused). The
// card is sized in the units of the window it covers and follows its resizes.
// Where a page's picture would be drawn too small for its words (a narrower
// card beside the live cards), the words stand below the picture as text of
// their own, and what the card cannot hold scrolls.
class OnboardingCarouselView final : public QDialog {
  Q_OBJECT
 public:
  static constexpr double kWidth = 520;
  static constexpr double kAspectRatio = 1.411764705882353;
  // The narrowest a picture is drawn with its own words, in pixels: their
  // smallest (12.5 of its 480 units) still read at 11 pixels.
  static constexpr int kMinPictureWidth = 423;
  // A picture drawn apart from its words is scaled to the room, down to this
  // height in pixels; the card shows at least kMinBodyHeight of a page, and
  // scrolls the rest.
  static constexpr int kMinPictureHeight = 80;
  static constexpr int kMinBodyHeight = 120;
  static inline int pageAnimationMs = 300;
  static inline int dotAnimationMs = 200;

  OnboardingCarouselView(QStringList images, QWidget* parent);
  // Makes the carousels' pictures and the how-to panel's icon available.
  static void ensureAssets();

  // Opens a carousel over the context's window; completes when it closes, with
  // false when it went with its context (a sign-out) rather than through its buttons.
  // Given a page, it shows only while the doctor is on it, like a tour.
  static QCoro::Task<bool> show(QStringList images, QWidget* context, const QString& name,
                                std::optional<int> page = std::nullopt);

  int currentIndex() const { return _index; }
  int pageCount() const { return static_cast<int>(_images.size()); }
  QPushButton* skipButton() const { return _skip; }
  QPushButton* nextButton() const { return _next; }
  // Closes it as if it went with its context: not through its buttons.
  void giveWay() { done(QDialog::Rejected); }

 public slots:
  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _onNext();
  void _setIndex(int index);
  void _layoutCard();
  int _inset() const;
  // The card's height but for its pages: margins, the gap and the row of dots and buttons.
  int _rest() const;
  // The narrowest card that holds its dots and buttons in one row.
  int _narrowest() const;
  // The card's height at that width with each picture whole, its words in it.
  int _wholeHeight(int cardWidth) const;
  // The card's height at that width as it would be laid out with all the room it wants.
  int _naturalHeight(int cardWidth) const;
  // The pages' size with their words apart, `width` wide in at most `height`.
  struct Body {
    QSize pages;
    QSize picture;
    bool scrolls = false;
  };
  Body _apartBody(int width, int height) const;
  // The card's size in a room beside the live cards; empty when it would be too small.
  QSize _fitInto(const QSize& room, const QSize& wanted) const;
  // Lays the pages out for the card's size: pictures whole, or apart from their words.
  void _layoutPages();

  QStringList _images;
  int _index = 0;
  bool _closing = false;
  // Closed, by its buttons or with its context: nothing brings it back.
  bool _finished = false;
  QWidget* _card = nullptr;
  LiveCover* _live = nullptr;
  QScrollArea* _body = nullptr;
  QWidget* _viewport = nullptr;
  QList<CarouselPage*> _pages;
  QHBoxLayout* _row = nullptr;
  QWidget* _strip = nullptr;
  QWidget* _dots = nullptr;
  QPushButton* _skip = nullptr;
  QPushButton* _next = nullptr;
  QSpacerItem* _buttonGap = nullptr;
  // The spaces around a page's words, drawn apart from its picture.
  int _wordPadding = 0;
  int _wordGap = 0;
  // The window size the card's sizes were last worked out for.
  QSizeF _scaledFor;
  QVariantAnimation* _slide = nullptr;
  QVariantAnimation* _dotMotion = nullptr;
  double _dotProgress = 1;
  int _previousIndex = 0;
  friend class CarouselDots;
};

// The five-page introduction to the console.
class AppOnboardingCarousel final {
 public:
  static inline const QString kName = QStringLiteral("app_onboarding_carousel");
  static const QStringList& images();
  static QCoro::Task<bool> show(QWidget* context);
};

// The four-page introduction to the patient section.
class PatientOnboardingCarousel final {
 public:
  static const QStringList& images();
  static QCoro::Task<bool> show(QWidget* context);
};
