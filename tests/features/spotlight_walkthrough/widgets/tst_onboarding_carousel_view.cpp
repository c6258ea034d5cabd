// The picture carousels, and the home page's carousel-then-tour order.
#include <QCoro/QCoroTask>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QTemporaryDir>
#include <QTest>

#include "core/constants/app_fonts.h"
#include "core/services/key_value_store.h"
#include "core/utils/design_scale.h"
#include "core/utils/registry.h"
#include "features/spotlight_walkthrough/walkthroughs/home_walkthrough.h"
#include "features/spotlight_walkthrough/widgets/onboarding_carousel_view.h"
#include "kit/widgets/live_cover.h"
#include "kit/widgets/loading_overlay_widget.h"
#include "state/controllers.h"
#include "state/doctor_controller.h"
#include "state/home/dashboard_controller.h"
#include "state/spotlight_controller.h"
#include "support/layout_checks.h"
#include "support/readable_text.h"

namespace {
void signInAs(const QString& id) {
  DoctorModel model;
  model.data = DoctorModel::Data{};
  model.data->id = id;
  doctorController().setDoctor(model);
}
}  // namespace

class TestOnboardingCarouselView : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir _dir;
  std::unique_ptr<QWidget> _window;

  OnboardingCarouselView* carousel() const { return _window->findChild<OnboardingCarouselView*>(); }

 private slots:
  void init() {
    KeyValueStore::instance().close();
    QVERIFY(KeyValueStore::instance().open(_dir.filePath(QStringLiteral("store.sqlite3"))));
    KeyValueStore::instance().defaultBox().clear();
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    OnboardingCarouselView::pageAnimationMs = 300;
    SpotlightController::settleDelay = std::chrono::milliseconds(20);
    signInAs(QStringLiteral("d1"));
    _window = std::make_unique<QWidget>();
    _window->resize(1920, 1080);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
  }
  void cleanup() {
    QCoro::waitFor(SpotlightController::to().cancel());
    _window.reset();
    Registry::instance().reset();
    KeyValueStore::instance().close();
  }

  void everyPictureLoadsAtTheCarouselsShape_data() {
    QTest::addColumn<QStringList>("images");
    QTest::newRow("app") << AppOnboardingCarousel::images();
    QTest::newRow("patient") << PatientOnboardingCarousel::images();
  }
  void everyPictureLoadsAtTheCarouselsShape() {
    QFETCH(QStringList, images);
    for (const QString& image : images) {
      QSvgRenderer renderer(image);
      QVERIFY2(renderer.isValid(), qPrintable(image));
      const QRectF box = renderer.viewBoxF();
      QVERIFY(qAbs(box.width() / box.height() - OnboardingCarouselView::kAspectRatio) < 0.01);
    }
  }

  // Every word a page letters (its title and its line) is drawn in the theme's
  // font, not in whatever the machine falls back to: the page looks exactly as
  // it does with its text set in the family the shipped font files declare.
  void everyPictureWritesInTheThemeFont() {
    QFETCH(QStringList, images);
    QVERIFY(AppFonts::load().contains(QLatin1String(AppFonts::kShippedFamily)));
    const QFont theme(QStringLiteral("PlusJakartaSans"));
    QCOMPARE(QFontInfo(theme).family(), QLatin1String(AppFonts::kShippedFamily));
    static const QRegularExpression family(QStringLiteral("font-family=\"[^\"]*\""));
    const auto render = [](const QByteArray& svg) {
      QSvgRenderer renderer(svg);
      QImage image(QSize(780, 552), QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      renderer.render(&painter);
      return image;
    };
    for (const QString& image : images) {
      QFile file(image);
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QByteArray shipped = file.readAll();
      QString themed = QString::fromUtf8(shipped);
      QVERIFY2(themed.contains(family), qPrintable(image + QStringLiteral(" letters nothing")));
      themed.replace(family, QStringLiteral("font-family=\"%1\"").arg(QLatin1String(AppFonts::kShippedFamily)));
      QVERIFY2(render(shipped) == render(themed.toUtf8()), qPrintable(image + QStringLiteral(" is lettered in another font")));
    }
  }
  void everyPictureWritesInTheThemeFont_data() { everyPictureLoadsAtTheCarouselsShape_data(); }

  // 520 units of the window's width factor (its width over 1280, between 0.45 and 1.5),
  // also after the window is resized under the open carousel. Where the
  // pictures would be too small for their words, the words stand apart.
  void theCardKeepsItsShareOfTheWindow_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("whole");
    QTest::newRow("full hd") << QSize(1920, 1080) << 780 << true;
    QTest::newRow("laptop") << QSize(1366, 768) << 555 << true;
    QTest::newRow("reference") << QSize(1280, 800) << 520 << true;
    QTest::newRow("4k stops growing") << QSize(3840, 2160) << 780 << true;
    QTest::newRow("small") << QSize(800, 600) << 325 << false;
  }
  void theCardKeepsItsShareOfTheWindow() {
    QFETCH(QSize, window);
    QFETCH(int, width);
    QFETCH(bool, whole);
    auto shown = AppOnboardingCarousel::show(_window.get());
    QWidget* card = _window->findChild<QWidget*>(QStringLiteral("onboarding_carousel_card"));
    QVERIFY(card);
    _window->resize(window);
    QTRY_COMPARE(card->width(), width);
    QWidget* pages = _window->findChild<QWidget*>(QStringLiteral("onboarding_carousel_pages"));
    QWidget* words = _window->findChild<QWidget*>(QStringLiteral("onboarding_carousel_words_0"));
    QCOMPARE(words != nullptr && words->isVisible(), !whole);
    // The picture keeps its shape inside the card.
    if (whole) QVERIFY(qAbs(pages->width() / double(pages->height()) - OnboardingCarouselView::kAspectRatio) < 0.02);
    QVERIFY(_window->rect().contains(card->geometry()));
    QVERIFY2(ReadableText::smallerThan(*card).isEmpty(), qPrintable(ReadableText::describe(ReadableText::smallerThan(*card))));
    QTest::mouseClick(carousel()->skipButton(), Qt::LeftButton);
    QCoro::waitFor(std::move(shown));
  }

  // At the console's smallest window, with live cards taking most of it: the
  // introduction stands in the room beside them as a narrower card, its
  // pictures scaled to the room and their words set apart at a readable size,
  // and scrolls what a short room cannot hold; the doctor goes through it.
  void theIntroductionStandsBesideTheLiveCardsAtTheSmallestWindow_data() {
    QTest::addColumn<QRect>("live");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("right of a column of cards") << QRect(24, 24, 900, 720) << false;
    QTest::newRow("left of a column of cards") << QRect(460, 24, 880, 720) << false;
    QTest::newRow("under a row of cards") << QRect(0, 0, 1366, 380) << false;
    QTest::newRow("in a short room under them") << QRect(0, 0, 1366, 500) << true;
  }
  void theIntroductionStandsBesideTheLiveCardsAtTheSmallestWindow() {
    QFETCH(QRect, live);
    QFETCH(bool, scrolls);
    _window->resize(1366, 768);
    auto* cards = new QWidget(_window.get());
    cards->setGeometry(live);
    LoadingOverlayWidget::keepAbove(cards);
    cards->show();
    auto shown = AppOnboardingCarousel::show(_window.get());
    OnboardingCarouselView* view = carousel();
    QWidget* card = view->findChild<QWidget*>(QStringLiteral("onboarding_carousel_card"));
    QVERIFY(card);
    const auto inWindow = [this](QWidget* widget) { return LayoutChecks::rectIn(widget, _window.get()); };
    QTRY_VERIFY(view->isVisible() && !inWindow(card).intersects(live));
    auto* body = view->findChild<QScrollArea*>(QStringLiteral("onboarding_carousel_body"));
    QVERIFY(body);
    QVERIFY(_window->rect().contains(inWindow(card)));
    QCOMPARE(LiveCover::waitNoteText(_window.get()), QString());
    QCOMPARE(body->verticalScrollBar()->isVisible(), scrolls);
    for (int page = 0; page < view->pageCount(); ++page) {
      QWidget* words = view->findChild<QWidget*>(QStringLiteral("onboarding_carousel_words_%1").arg(page));
      QWidget* picture = view->findChild<QWidget*>(QStringLiteral("onboarding_carousel_page_%1").arg(page));
      QVERIFY(words && picture);
      QTRY_VERIFY(words->isVisible());
      // Once the page has slid into view.
      QTRY_COMPARE(LayoutChecks::rectIn(words->parentWidget(), body->widget()).x(), 0);
      // The page's own title, as its picture letters it.
      const QList<QLabel*> labels = words->findChildren<QLabel*>();
      QVERIFY(!labels.isEmpty());
      QFile file(AppOnboardingCarousel::images().at(page));
      QVERIFY(file.open(QIODevice::ReadOnly));
      QVERIFY2(QString::fromUtf8(file.readAll()).contains(QLatin1Char('>') + labels.first()->text() + QLatin1Char('<')),
               qPrintable(labels.first()->text()));
      // The picture scaled into the card, and the words under it.
      QVERIFY(picture->height() >= OnboardingCarouselView::kMinPictureHeight);
      QVERIFY(card->rect().contains(LayoutChecks::rectIn(body, card)));
      QVERIFY(LayoutChecks::rectIn(picture, words->parentWidget()).bottom() < words->geometry().top());
      QVERIFY2(ReadableText::smallerThan(*card).isEmpty(), qPrintable(ReadableText::describe(ReadableText::smallerThan(*card))));
      QVERIFY2(ReadableText::cutOff(*card).isEmpty(), qPrintable(ReadableText::describe(ReadableText::cutOff(*card))));
      // What the card cannot hold is reached by scrolling.
      const QRect lastWords = LayoutChecks::rectIn(labels.last(), body->viewport());
      if (!scrolls) QVERIFY(body->viewport()->rect().contains(lastWords));
      body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
      QVERIFY(body->viewport()->rect().contains(LayoutChecks::rectIn(labels.last(), body->viewport())));
      QVERIFY(!inWindow(card).intersects(live));
      QTest::mouseClick(view->nextButton(), Qt::LeftButton);
    }
    QVERIFY(QCoro::waitFor(std::move(shown)));
  }

  void pagesChangeOnlyThroughTheButtons() {
    auto shown = PatientOnboardingCarousel::show(_window.get());
    OnboardingCarouselView* view = carousel();
    QVERIFY(view);
    QCOMPARE(view->pageCount(), 4);
    QVERIFY(view->skipButton()->isVisible());
    QCOMPARE(view->nextButton()->text(), QStringLiteral("Next"));
    // The back action is refused.
    QTest::keyClick(view, Qt::Key_Escape);
    view->reject();
    QVERIFY(view->isVisible());
    for (int i = 0; i < 3; ++i) QTest::mouseClick(view->nextButton(), Qt::LeftButton);
    QCOMPARE(view->currentIndex(), 3);
    QVERIFY(!view->skipButton()->isVisible());
    QCOMPARE(view->nextButton()->text(), QStringLiteral("Got it!"));
    const QString grabDir = qEnvironmentVariable("OVRA_GRAB_DIR");
    if (!grabDir.isEmpty()) {
      QTest::qWait(OnboardingCarouselView::pageAnimationMs + 100);
      _window->grab().save(grabDir + QStringLiteral("/patient_carousel_last_1920x1080.png"));
    }
    QTest::mouseClick(view->nextButton(), Qt::LeftButton);
    QCoro::waitFor(std::move(shown));
  }

  // The carousel stepped aside on another page when its screen goes (the
  // doctor signed out from the settings page): it stays gone on the screen
  // that follows, where it would cover the sign-in form.
  void aCarouselGoneWithItsScreenStaysGone() {
    int page = DashboardController::home;
    SpotlightController::setPageProbe([&page] { return page; });
    auto* home = new QWidget(_window.get());
    home->setGeometry(_window->rect());
    home->show();
    auto shown = AppOnboardingCarousel::show(home);
    QPointer<OnboardingCarouselView> view = carousel();
    QVERIFY(view && view->isVisible());
    page = DashboardController::settings;
    SpotlightController::to().refreshPage();
    QVERIFY(!view->isVisible());
    delete home;
    QCoro::waitFor(std::move(shown));
    page = -1;
    SpotlightController::to().refreshPage();
    QVERIFY(view.isNull() || !view->isVisible());
    SpotlightController::setPageProbe({});
  }

  // A home page that draws its first frame on its way out, once the doctor
  // has signed out: no carousel opens over the sign-in screen that follows.
  void aHomeDrawnAfterASignOutWelcomesNobody() {
    doctorController().clearSignedInDoctor();
    auto flow = HomeWalkthrough::afterHomeFirstFrame();
    const bool opened = carousel() != nullptr;
    if (opened) QTest::mouseClick(carousel()->skipButton(), Qt::LeftButton);
    QCoro::waitFor(std::move(flow));
    QVERIFY(!opened);
  }

  void theHomeTourFollowsTheCarouselAndTheFlagWaitsForItsClose() {
    auto* nav = new QPushButton(QStringLiteral("Home"), _window.get());
    nav->setObjectName(QStringLiteral("spotlight_home_nav_tab"));
    nav->setGeometry(10, 200, 90, 60);
    nav->show();
    auto flow = HomeWalkthrough::afterHomeFirstFrame();
    OnboardingCarouselView* view = carousel();
    QVERIFY(view);
    QCOMPARE(view->objectName(), QStringLiteral("app_onboarding_carousel"));
    QCOMPARE(view->pageCount(), 5);
    QVERIFY(!SpotlightController::to().isSeen(HomeWalkthrough::kCarouselShownKey));
    QCOMPARE(SpotlightController::to().currentTargetId(), std::nullopt);
    const QString grabDir = qEnvironmentVariable("OVRA_GRAB_DIR");
    if (!grabDir.isEmpty()) _window->grab().save(grabDir + QStringLiteral("/app_carousel_first_1920x1080.png"));
    // "Skip" on page 1 still writes the flag, and the tour follows.
    QTest::mouseClick(view->skipButton(), Qt::LeftButton);
    QCoro::waitFor(std::move(flow));
    QVERIFY(SpotlightController::to().isSeen(HomeWalkthrough::kCarouselShownKey));
    QCOMPARE(SpotlightController::to().currentTargetId(), std::optional<QString>(QStringLiteral("spotlight_home_nav_tab")));
    QCOMPARE(SpotlightController::to().steps().size(), 8);
    QCOMPARE(SpotlightController::to().steps().last().nextLabel, QStringLiteral("Explore or Begin"));
  }
};

QTEST_MAIN(TestOnboardingCarouselView)
#include "tst_onboarding_carousel_view.moc"
