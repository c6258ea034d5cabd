#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QSizeF>
#include <QStringList>
#include <optional>

class LiveCover;
class QLabel;
class QPushButton;
class QSpacerItem;
class QVariantAnimation;
class QWidget;

// A picture carousel shown as a modal card: pages change only through its
// buttons, and it is left only through them (the back action is refused). The
// card is sized in the units of the window it covers and follows its resizes.
class OnboardingCarouselView final : public QDialog {
  Q_OBJECT
 public:
  static constexpr double kWidth = 520;
  static constexpr double kAspectRatio = 1.411764705882353;
  // The narrowest its pictures are drawn, in pixels: their smallest words
  // (12.5 of their 480 units) still read at 11 pixels.
  static constexpr int kMinPictureWidth = 423;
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
  // The card's height at that width, its picture in proportion.
  int _heightFor(int cardWidth) const;
  // The card's size in a room beside the live cards; empty when it would be too small.
  QSize _fitInto(const QSize& room, const QSize& wanted) const;
  // Sizes the page view and its pictures for a card that wide.
  void _fitPictures(int cardWidth);

  QStringList _images;
  int _index = 0;
  bool _closing = false;
  // Closed, by its buttons or with its context: nothing brings it back.
  bool _finished = false;
  QWidget* _card = nullptr;
  LiveCover* _live = nullptr;
  QWidget* _viewport = nullptr;
  QWidget* _strip = nullptr;
  QWidget* _dots = nullptr;
  QPushButton* _skip = nullptr;
  QPushButton* _next = nullptr;
  QSpacerItem* _buttonGap = nullptr;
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
