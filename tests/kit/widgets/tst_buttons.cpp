/*
 * Checks the kit's buttons, the patient data row, the picture views and the radio option by what a
 * user would notice: geometry, painted pixels, taps and keys. Most tests build one widget with
 * place(), which hands it to a window made afresh in init() and deleted with all its children in
 * cleanup(). Colours are read from a picture of the widget painted alone, so the window behind it
 * cannot blur the result. The scale is set to 1 before each test, which makes the expected sizes
 * plain pixels.
 */
#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QTest>

#include "core/constants/theme.h"
#include "core/utils/design_scale.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_icon_button.h"
#include "kit/widgets/app_radio_button.h"
#include "kit/widgets/app_svg_view.h"
#include "kit/widgets/busy_spinner.h"
#include "kit/widgets/local_assets.h"
#include "kit/widgets/new_app_button.h"
#include "kit/widgets/patient_data_refresh_button.h"
#include "kit/widgets/patient_data_widget.h"
#include "kit/widgets/scroll_to_top_button.h"
#include "kit/widgets/unified_retry_button_error.h"
#include "support/display_keys.h"

// Lets ImageFit be a column of the fit table further down.
Q_DECLARE_METATYPE(ImageFit)

namespace {

// The widget painted on its own, without the window's background behind it.
QImage paintedAlone(QWidget* widget) {
  // A new QImage holds undefined memory, hence the transparent fill. DrawChildren without
  // DrawWindowBackground leaves unpainted places at alpha 0, which is how the tests tell "nothing
  // drawn" from "drawn in white". The empty region means the whole widget.
  QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// The position is in the widget's own coordinates. Each call paints the whole widget again, so it
// shows the state of that moment.
QColor pixelAt(QWidget* widget, QPoint at) { return paintedAlone(widget).pixelColor(at); }

// Has no parent yet. The button it is given to becomes its owner.
QWidget* fixedBox(int width, int height) {
  auto* box = new QWidget;
  box->setFixedSize(width, height);
  return box;
}

// Whether every clearly painted pixel (at least half opaque) has the colour, and there are some.
bool paintsOnlyIn(QWidget* widget, const QColor& colour) {
  // Half transparent edge pixels are skipped. The tolerance of 2 allows for rounding in
  // premultiplied storage: a channel of 200 at alpha 128 is kept as 100 and read back as 199. The
  // count makes a widget that paints nothing fail instead of passing for lack of a wrong pixel.
  const QImage image = paintedAlone(widget);
  int painted = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.alpha() < 128) continue;
      ++painted;
      if (qAbs(pixel.red() - colour.red()) > 2 || qAbs(pixel.green() - colour.green()) > 2 ||
          qAbs(pixel.blue() - colour.blue()) > 2)
        return false;
    }
  return painted > 0;
}

// Every fully opaque pixel the widget paints, by colour.
QSet<QRgb> opaqueColours(QWidget* widget) {
  // Only alpha 255 counts, since smooth edges would otherwise add many mixed shades. At full
  // opacity the premultiplied value is also the plain colour, so the raw pixel can be stored.
  const QImage image = paintedAlone(widget);
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) == 255) colours.insert(image.pixel(x, y));
  return colours;
}

}  // namespace

// Widgets are reached through the pointer that place() returns, which stays valid until cleanup()
// deletes the window. Nothing here deletes a placed widget itself.
class TestButtons : public QObject {
  Q_OBJECT
 private:
  // 1280 x 800 gives the scale record 1; the design canvas stays 1920 x 1080, so w/h/sp/r are 1 too.
  std::unique_ptr<QWidget> _window;

  // Over the list, as the screens put it; it decides itself when to show.
  ScrollToTopButton* placeOver(QScrollArea* list, ScrollToTopButton::Params params) {
    // params is a copy, so setting the list here leaves the caller's value alone. The button is a
    // sibling of the list, not its child, so it does not scroll with the content. A list of 300 x
    // 300 at (20, 20) has its bottom right at (319, 319), which leaves the button 16 pixels in
    // from that corner.
    params.controller = list;
    auto* button = new ScrollToTopButton(params, _window.get());
    button->move(list->geometry().bottomRight() - QPoint(button->width() + 16, button->height() + 16));
    return button;
  }

  QScrollArea* longList() {
    // The content is 5000 tall in a view of at most 300, so the bar reaches at least 4700 and
    // every offset used in the tests is a real position.
    auto* list = place(new QScrollArea);
    list->setFixedSize(300, 300);
    list->setWidget(fixedBox(280, 5000));
    return list;
  }

  template <class T>
  T* place(T* widget, QPoint at = QPoint(20, 20)) {
    // setParent() hides a widget, and a child added to a visible window stays hidden until shown,
    // so show() is needed. The size is then the hint held between minimum and maximum: with a hint
    // of 80 and a fixed size of 42, boundedTo brings it down to 42.
    widget->setParent(_window.get());
    widget->move(at);
    widget->show();
    widget->resize(widget->sizeHint().expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize()));
    return widget;
  }

 private slots:
  void init() {
    // Set before any widget exists, because the widgets take their sizes from the scale when they
    // are built.
    DesignScale::setWindowSize(QSizeF(1920, 1080));
    _window = std::make_unique<QWidget>();
    _window->resize(1280, 800);
    _window->show();
    // Mouse, focus and visibility checks need a window that is really on the screen; show() alone
    // only asks for it.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
  }
  // Deletes every widget the test placed, along with the timers and animations they own.
  void cleanup() { _window.reset(); }

  void appButtonRowHoldsItsPartsWithGapsOnlyWhereDue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("leading");
    QTest::addColumn<bool>("trailing");
    QTest::newRow("label alone") << "Save" << false << false;
    QTest::newRow("leading and label") << "Save" << true << false;
    QTest::newRow("leading alone: no gap after it") << "" << true << false;
    QTest::newRow("trailing alone: still a gap before it") << "" << false << true;
    QTest::newRow("label and trailing") << "Save" << false << true;
    QTest::newRow("everything") << "Save" << true << true;
  }
  // Follows the row from left to right and adds up the width it should have. For the leading box
  // alone that is 14 + 20 + 14 = 48; for the trailing box alone it is 14 + 5 + 12 + 14 = 45, as
  // its gap stays without a label.
  void appButtonRowHoldsItsPartsWithGapsOnlyWhereDue() {
    QFETCH(QString, text);
    QFETCH(bool, leading);
    QFETCH(bool, trailing);
    QWidget* leadingBox = leading ? fixedBox(20, 20) : nullptr;
    QWidget* trailingBox = trailing ? fixedBox(12, 12) : nullptr;
    auto* button = place(new AppButton({.text = text, .onTap = [] {}, .leading = leadingBox,
                                        .trailingIcon = trailingBox, .mainAxisAlignment = Qt::AlignLeft}));
    // An empty text creates no label at all, so label() is null and has to be tested before use
    // below.
    QCOMPARE(button->label() != nullptr, !text.isEmpty());
    // At exactly the hinted width there is no spare room, so the positions come from padding and
    // gaps alone.
    button->resize(button->sizeHint());

    // Padding 14 and gaps 5 at scale 1, laid out left to right.
    int x = 14;
    if (leadingBox != nullptr) {
      QCOMPARE(leadingBox->x(), x);
      x += leadingBox->width() + (text.isEmpty() ? 0 : 5);
    }
    if (button->label() != nullptr) {
      QCOMPARE(button->label()->x(), x);
      x += button->label()->width();
    }
    if (trailingBox != nullptr) {
      x += 5;
      QCOMPARE(trailingBox->x(), x);
      x += trailingBox->width();
    }
    QCOMPARE(button->sizeHint().width(), x + 14);
  }

  void appButtonHeightAddsItsOuterMargin() {
    // The box is the given size; 5 x scale more above and below.
    auto* button = place(new AppButton({.width = 200, .height = 40, .text = "Login"}));
    // The widget is 40 + 2 x 5 = 50 high, while the painted box keeps its 40 and starts at y = 5.
    // Code that places the button must count the margin.
    QCOMPARE(button->size(), QSize(200, 50));
    QCOMPARE(button->boxRect(), QRectF(0, 5, 200, 40));
  }

  void appButtonPaintsFillOnlyWhenFilledAndBorderOnlyWhenShown_data() {
    QTest::addColumn<bool>("isFilled");
    QTest::addColumn<bool>("showBorder");
    QTest::addColumn<QColor>("centre");
    QTest::addColumn<QColor>("edge");
    // The colour a pixel reads as when nothing was painted there, with alpha 0.
    const QColor none(0, 0, 0, 0);
    QTest::newRow("filled") << true << false << QColor(Qt::red) << QColor(Qt::red);
    QTest::newRow("outlined: the fill colour has no effect") << false << true << none << QColor(Qt::blue);
    QTest::newRow("filled and outlined") << true << true << QColor(Qt::red) << QColor(Qt::blue);
    QTest::newRow("neither") << false << false << none << none;
  }
  void appButtonPaintsFillOnlyWhenFilledAndBorderOnlyWhenShown() {
    QFETCH(bool, isFilled);
    QFETCH(bool, showBorder);
    // The box is 120 x 40 inside a widget 50 high, so its middle is (60, 25). x = 1 lies within
    // the border of 3, which is painted over the fill where both are on.
    auto* button = place(new AppButton({.width = 120, .height = 40, .text = "", .color = Qt::red,
                                        .borderColor = Qt::blue, .borderWidth = 3, .isFilled = isFilled,
                                        .showBorder = showBorder}));
    QTEST(pixelAt(button, QPoint(60, 25)), "centre");
    QTEST(pixelAt(button, QPoint(1, 25)), "edge");
  }

  void buttonsReactAndHighlightOnlyWithATapHandler_data() {
    QTest::addColumn<bool>("withOnTap");
    QTest::newRow("with onTap") << true;
    QTest::newRow("without onTap") << false;
  }
  void buttonsReactAndHighlightOnlyWithATapHandler() {
    QFETCH(bool, withOnTap);
    int taps = 0;
    AppButton::Params params{.width = 120, .height = 40, .text = "Go"};
    if (withOnTap) params.onTap = [&taps] { ++taps; };
    auto* button = place(new AppButton(params));
    // Having a handler is what enables the button; there is no separate flag in its parameters.
    QCOMPARE(button->isEnabled(), withOnTap);

    // The highlight is tested by comparing pictures before and after the pointer arrives, so the
    // test does not depend on its colour. The move is sent to the window, at the button's place in
    // it.
    const QImage resting = paintedAlone(button);
    QTest::mouseMove(_window.get(), button->geometry().center());
    QTRY_VERIFY(_window->underMouse());
    QCOMPARE(paintedAlone(button) != resting, withOnTap);

    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QCOMPARE(taps, withOnTap ? 1 : 0);
    // A handler given later brings the reaction back; taking it away ends it.
    button->setParams({.width = 120, .height = 40, .text = "Go", .onTap = [&taps] { taps += 10; }});
    // The new handler adds 10 and not 1, so the sum shows that it replaced the old one: had both
    // run, the first row would end at 12 and not 11.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QCOMPARE(taps, (withOnTap ? 1 : 0) + 10);
  }

  // Enter held down on a focused button repeats its key press: that is still one tap,
  // and the repeats go nowhere else (not to a dialog's default button).
  void heldEnterTapsOnce() {
    int taps = 0;
    auto* button = place(new AppButton({.width = 120, .height = 40, .text = "Go", .onTap = [&taps] { ++taps; }}));
    button->setFocus();
    QTest::keyPress(button, Qt::Key_Return);
    for (int i = 0; i < 3; ++i) {
      // The last argument marks the event as an automatic repeat. sendEvent delivers it at once,
      // and an event left unaccepted would travel on to the parent, which is why acceptance is
      // checked each time.
      QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
      QApplication::sendEvent(button, &repeat);
      QVERIFY(repeat.isAccepted());
    }
    QTest::keyRelease(button, Qt::Key_Return);
    QCOMPARE(taps, 1);
    // The Enter key of the number pad is a different key code from Return and has to tap as well.
    QTest::keyClick(button, Qt::Key_Enter);
    QCOMPARE(taps, 2);
  }

  // Enter or Space held on a focused button, as a display delivers it (most
  // repeats a release and a fresh press, support/display_keys.h), is one tap; a
  // second press a moment after the release is a second tap.
  void aHeldKeyTapsOnce_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
  }
  void aHeldKeyTapsOnce() {
    QFETCH(int, key);
    int taps = 0;
    auto* button = place(new AppButton({.width = 120, .height = 40, .text = "Go", .onTap = [&taps] { ++taps; }}));
    _window->show();
    _window->activateWindow();
    // Key events sent to the window handle reach the focused widget only while the window is
    // active, so the test waits for that before giving the focus.
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    button->setFocus(Qt::TabFocusReason);
    // The press is held for a full second, long enough for repeats. A button that treated each
    // release and press pair as new would count far more than one tap.
    QVERIFY(holdKey(_window->windowHandle(), Qt::Key(key), {.holdMs = 1000}));
    QCOMPARE(taps, 1);
    // A quick second press, within a tenth of a second of the release.
    QVERIFY(tapKey(_window->windowHandle(), Qt::Key(key)));
    QCOMPARE(taps, 2);
  }

  // Text on a button used to take the button's own text role and come out black.
  void labelsPaintInTheirTextColour_data() {
    // The widgets have different types and parameters, so the row holds a number that the switch
    // below turns into the right one.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("AppButton by default") << 0 << QColor(Qt::white);
    QTest::newRow("AppButton given a colour") << 1 << QColor(Qt::black);
    QTest::newRow("AppButton without onTap") << 2 << QColor(Qt::white);
    QTest::newRow("NewAppButton") << 3 << QColor(Qt::green);
    QTest::newRow("retry button") << 4 << QColor(Qt::white);
    QTest::newRow("retry button while retrying") << 5 << QColor(Qt::white);
  }
  void labelsPaintInTheirTextColour() {
    QFETCH(int, kind);
    QLabel* label = nullptr;
    switch (kind) {
      case 0: label = place(new AppButton({.text = "Login", .onTap = [] {}}))->label(); break;
      case 1: label = place(new AppButton({.text = "Back", .onTap = [] {}, .textColor = Qt::black}))->label(); break;
      // Without onTap the button is disabled. Its label must still be white and not take the
      // greyed text colour of a disabled palette.
      case 2: label = place(new AppButton({.text = "Wait 5s"}))->label(); break;
      case 3: label = place(new NewAppButton({.label = "Add", .textColor = Qt::green, .onTap = [] {}}))->label(); break;
      case 4: label = place(new UnifiedRetryButtonError({.onRetry = [] {}}))->label(); break;
      case 5: label = place(new UnifiedRetryButtonError({.onRetry = [] {}, .isRetrying = true}))->label(); break;
    }
    QFETCH(QColor, colour);
    // label() can be null, so this has to come before the painting.
    QVERIFY(label != nullptr);
    QVERIFY(paintsOnlyIn(label, colour));
  }

  void appButtonDeletesAReplacedLeadingWidget() {
    // QPointer turns null by itself when the widget is deleted, which makes the deletion visible
    // without touching freed memory.
    QPointer<QWidget> first = fixedBox(10, 10);
    auto* button = place(new AppButton({.text = "A", .leading = first}));
    QWidget* second = fixedBox(10, 10);
    button->setParams({.text = "A", .leading = second});
    // Checked with no event loop in between, so the old widget has to be gone when setParams()
    // returns and not at some later time.
    QVERIFY(first.isNull());
    QCOMPARE(second->parentWidget(), button);
    // The same widget is passed again. Here it must be recognised and kept; deleting it as
    // replaced would leave the button with a dangling pointer.
    button->setParams({.text = "B", .leading = second});
    QVERIFY(second->isVisible());
  }

  void newAppButtonAlwaysDrawsItsBorder_data() {
    QTest::addColumn<bool>("isFilled");
    QTest::addColumn<bool>("ownBorderColour");
    QTest::addColumn<QColor>("centre");
    QTest::addColumn<QColor>("edge");
    // The expected centre when the button is not filled: nothing is painted there at all.
    const QColor none(0, 0, 0, 0);
    QTest::newRow("filled, border in the fill colour") << true << false << QColor(Qt::red) << QColor(Qt::red);
    QTest::newRow("filled, own border colour") << true << true << QColor(Qt::red) << QColor(Qt::green);
    QTest::newRow("unfilled, border in the fill colour") << false << false << none << QColor(Qt::red);
    QTest::newRow("unfilled, own border colour") << false << true << none << QColor(Qt::green);
  }
  void newAppButtonAlwaysDrawsItsBorder() {
    QFETCH(bool, isFilled);
    QFETCH(bool, ownBorderColour);
    // The radius of 0 keeps the edge straight. This button has no outer margin, so the middle of
    // its 40 pixels is at y = 20.
    NewAppButton::Params params{.label = "", .color = Qt::red, .width = 120, .height = 40, .radius = 0,
                                .isFilled = isFilled};
    // Left unset, the border takes the fill colour, and it does so even when the button is not
    // filled.
    if (ownBorderColour) params.borderColor = QColor(Qt::green);
    auto* button = place(new NewAppButton(params));
    QTEST(pixelAt(button, QPoint(60, 20)), "centre");
    // The 2 r border covers the outermost two pixels.
    QTEST(pixelAt(button, QPoint(0, 20)), "edge");
    QTEST(pixelAt(button, QPoint(1, 20)), "edge");
  }

  void newAppButtonLeftAlignsItsLabelAfterALeadingWidget() {
    auto* plain = place(new NewAppButton({.label = "Back to Login", .width = 300, .height = 50}));
    QCOMPARE(plain->label()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Centred text would not be enough by itself; the label's own area has to be centred in the
    // button too.
    QCOMPARE(plain->label()->geometry().center().x(), plain->rect().center().x());

    QWidget* leading = fixedBox(30, 30);
    auto* withLeading = place(new NewAppButton({.label = "Add New Patient", .width = 300, .height = 50, .leading = leading}),
                              QPoint(20, 100));
    QLabel* label = withLeading->label();
    QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    // QRect::right() is the last pixel inside, x + width - 1, so the next free pixel is one
    // further. The label begins there and runs to the button's right edge, leaving no gap of its
    // own.
    QCOMPARE(label->x(), leading->geometry().right() + 1);
    QCOMPARE(label->geometry().right(), withLeading->rect().right());
    QCOMPARE(label->font().families().value(0), QStringLiteral("PlusJakartaSans"));
    // The font family depends on the leading widget as well: only the label beside one uses this
    // family.
    QVERIFY(plain->label()->font().families().value(0) != QStringLiteral("PlusJakartaSans"));
  }

  void appIconButtonTakesTapsInsideItsCircleOnly() {
    int taps = 0;
    auto* button = place(new AppIconButton({.onTap = [&taps] { ++taps; }, .size = 42}));
    QCOMPARE(button->size(), QSize(42, 42));
    // Inset 14 sp on every side.
    QCOMPARE(button->icon()->size(), QSize(14, 14));
    // The icon gets 42 - 2 x 14 = 14 pixels each way, so it must also sit exactly in the middle.
    QCOMPARE(button->icon()->geometry().center(), button->rect().center());
    QVERIFY(button->icon()->isLoaded());

    // (1, 1) is inside the square widget but about 28 from the centre, and the circle's radius is
    // 21. The click must do nothing there.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(taps, 0);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(21, 21));
    QCOMPARE(taps, 1);
    // Dark circle, white arrow, nothing in the corners.
    QCOMPARE(pixelAt(button, QPoint(21, 4)), QColor::fromRgba(AppColors::kPrimaryButton));
    // Alpha 0 in the corner shows that the dark fill is a circle and not the whole square.
    QCOMPARE(pixelAt(button, QPoint(0, 0)).alpha(), 0);
    QVERIFY(paintsOnlyIn(button->icon(), Qt::white));
  }

  void refreshButtonShowsTheSharedFlag() {
    // The id is given once and comes back with each request, so a receiver can tell which data to
    // load.
    auto* button = place(new PatientDataRefreshButton(QStringLiteral("si-7"), 22));
    QSignalSpy requests(button, &PatientDataRefreshButton::refreshRequested);
    QCOMPARE(button->toolTip(), QStringLiteral("Refresh data"));
    QCOMPARE(button->icon()->size(), QSize(22, 22));
    QVERIFY(paintsOnlyIn(button->icon(), Qt::black));
    QVERIFY(button->icon()->isVisible());
    // Icon and spinner take turns in the same place, so exactly one of them is on show in each
    // state.
    QVERIFY(!button->spinner()->isVisible());

    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0][0].toString(), QStringLiteral("si-7"));

    // The state is set from outside through the flag. While it is on, the button is disabled, and
    // the click below must not add a second request to the one already counted.
    button->setRefreshing(true);
    QVERIFY(!button->isEnabled());
    QVERIFY(!button->icon()->isVisible());
    QVERIFY(button->spinner()->isVisible());
    QVERIFY(button->spinner()->isSpinning());
    QCOMPARE(button->spinner()->size(), QSize(22, 22));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QCOMPARE(requests.size(), 1);

    button->setRefreshing(false);
    QVERIFY(button->isEnabled());
    // Checked apart from visibility: a hidden spinner that kept turning would go on using timer
    // ticks.
    QVERIFY(!button->spinner()->isSpinning());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QCOMPARE(requests.size(), 2);
  }

  void retryButtonFollowsTheCallersFlag_data() {
    QTest::addColumn<bool>("retrying");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("retries");
    QTest::newRow("idle") << false << "Retry" << 1;
    QTest::newRow("retrying") << true << "Retrying..." << 0;
  }
  void retryButtonFollowsTheCallersFlag() {
    QFETCH(bool, retrying);
    int retries = 0;
    // Building the button with the flag already set must give the same result as turning it on
    // later, which the last lines test with setRetrying().
    auto* button = place(new UnifiedRetryButtonError({.onRetry = [&retries] { ++retries; }, .isRetrying = retrying}));
    QTEST(button->label()->text(), "text");
    QCOMPARE(button->icon()->isVisible(), !retrying);
    QCOMPARE(button->spinner()->isVisible(), retrying);
    QCOMPARE(button->spinner()->size(), QSize(16, 16));
    QCOMPARE(button->spinner()->color(), QColor(Qt::white));
    // While retrying, the click must not reach onRetry, so the second row expects 0.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QTEST(retries, "retries");

    // The flag turning over swaps the content in place.
    button->setRetrying(!retrying);
    // The flag now has the opposite value, so the expected texts are swapped. For the same reason
    // the button is enabled exactly if it was retrying before.
    QCOMPARE(button->label()->text(), retrying ? QStringLiteral("Retry") : QStringLiteral("Retrying..."));
    QCOMPARE(button->isEnabled(), retrying);
  }

  void scrollToTopShowsPastTheThresholdOnly_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("shown");
    // A threshold of 10 puts the limit at 600, so one unit stands for 60 pixels. The offset has to
    // be greater than the limit, not equal to it.
    QTest::newRow("at the limit") << 600 << false;
    QTest::newRow("one past the limit") << 601 << true;
    QTest::newRow("far down") << 3000 << true;
  }
  void scrollToTopShowsPastTheThresholdOnly() {
    QFETCH(int, offset);
    QScrollArea* list = longList();
    ScrollToTopButton* button = placeOver(list, {.threshold = 10, .hideAfter = std::chrono::seconds(3)});
    // The list is at the top when the button is made, so the button has to hide itself even though
    // placeOver() never calls hide().
    QVERIFY(!button->isVisible());
    list->verticalScrollBar()->setValue(offset);
    // The button's own flag and the real visibility are two values and must agree.
    QTEST(button->isButtonVisible(), "shown");
    QTEST(button->isVisible(), "shown");
  }

  void scrollToTopStaysWhileTheListMovesAndHidesOnceStill() {
    // Each movement restarts the wait: the time left is the whole wait again.
    // A wait far longer than the test, so that it never runs out on its own here.
    constexpr int longWaitMs = 60000;
    QScrollArea* moving = longList();
    ScrollToTopButton* staying =
        placeOver(moving, {.threshold = 5, .hideAfter = std::chrono::milliseconds(longWaitMs)});
    // The wait is found as the only QTimer directly below the button. A second timer added there
    // would make this lookup ambiguous, so the count is checked first.
    const QList<QTimer*> timers = staying->findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(timers.size(), 1);
    QTimer* wait = timers.first();
    // Read to the millisecond: a coarse timer may shift its end by a few percent.
    wait->setTimerType(Qt::PreciseTimer);
    moving->verticalScrollBar()->setValue(400);
    QVERIFY(staying->isVisible());
    QVERIFY(wait->isActive());
    // Lets more than 200 ms of the minute pass. The next movement must bring the remaining time
    // back above 59800, which only a restarted timer can do.
    QTRY_VERIFY(wait->remainingTime() < longWaitMs - 200);
    moving->verticalScrollBar()->setValue(450);
    QVERIFY(staying->isVisible());
    QVERIFY2(wait->remainingTime() > longWaitMs - 200, qPrintable(QString::number(wait->remainingTime())));

    // Still, it hides once the wait is over, and not before.
    constexpr int hideAfterMs = 600;
    QScrollArea* list = longList();
    ScrollToTopButton* button =
        placeOver(list, {.threshold = 5, .hideAfter = std::chrono::milliseconds(hideAfterMs)});
    QScrollBar* bar = list->verticalScrollBar();
    QElapsedTimer sinceLast;
    // Started before the movement that starts the wait, so the measured time is never shorter than
    // the wait itself.
    sinceLast.start();
    bar->setValue(400);
    QVERIFY(button->isVisible());
    // The limit of 12 seconds only ends a hopeless test; a slow machine may hide the button late
    // without a failure. The lower bound, 600 - 30 = 570 ms, is what is really tested.
    QTRY_VERIFY_WITH_TIMEOUT(!button->isVisible(), 20 * hideAfterMs);
    QVERIFY(!button->isButtonVisible());
    // A coarse timer may end up to 5 % early.
    QVERIFY2(sinceLast.elapsed() >= hideAfterMs - hideAfterMs / 20, qPrintable(QString::number(sinceLast.elapsed())));

    // Back above the limit it goes at once, without waiting.
    bar->setValue(500);
    QVERIFY(button->isVisible());
    // With a threshold of 5 the limit is 5 x 60 = 300, and a position exactly on it already counts
    // as not past it.
    bar->setValue(300);
    QVERIFY(!button->isVisible());
  }

  void scrollToTopPressScrollsBackAndHides() {
    QScrollArea* list = longList();
    ScrollToTopButton* button =
        placeOver(list, {.threshold = 10, .hideAfter = std::chrono::seconds(3), .iconColor = Qt::red, .iconSize = 18});
    QScrollBar* bar = list->verticalScrollBar();
    // Set before the handler below is connected, so the jump down is not recorded as a step of the
    // way back.
    bar->setValue(2000);
    QVERIFY(button->isVisible());
    auto* arrow = button->findChild<LocalSvgView*>();
    QCOMPARE(arrow->size(), QSize(18, 18));
    QVERIFY(paintsOnlyIn(arrow, Qt::red));
    // (time fraction, distance fraction) of every step of the way back, by the animation's own clock.
    QList<QPair<double, double>> samples;
    // The share of the way is (2000 - value) / 2000, so a value of 1500 is 0.25 of the distance.
    // Time comes from the animation and not from a clock, so a slow machine gives fewer samples
    // but no wrong ones.
    connect(bar, &QScrollBar::valueChanged, this, [&samples, button](int value) {
      if (auto* animation = button->findChild<QPropertyAnimation*>())
        samples << qMakePair(animation->currentTime() / double(ScrollToTopButton::kScrollMs), (2000 - value) / 2000.0);
    });
    // The click goes to the inner button, which takes the tap; the outer widget only holds it.
    QTest::mouseClick(button->button(), Qt::LeftButton, {}, button->button()->rect().center());
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 0, 3000);
    QVERIFY(!button->isVisible());
    // Slow at both ends: behind a steady pace early on, ahead of it late.
    int early = 0, late = 0;
    for (const auto& [time, distance] : samples) {
      // The very ends are left out, since time and distance are nearly equal there and rounding to
      // whole pixels could decide the result. With a quadratic ease in and out, for example, the
      // distance is 0.08 at time 0.2 and 0.92 at 0.8.
      if (time > 0.05 && time < 0.3) {
        QVERIFY(distance < time);
        ++early;
      }
      if (time > 0.7 && time < 0.95) {
        QVERIFY(distance > time);
        ++late;
      }
    }
    // Without samples in both ranges the loop would have proved nothing, so an animation that
    // jumps straight to the top fails here.
    QVERIFY(early > 0 && late > 0);
  }

  void patientDataRowCutsItsLabelNotItsValue() {
    auto* row = place(new PatientDataWidget({.label = "Monthly Income", .value = "Between 10,000 and 20,000"}));
    // The row adds the separator itself; callers pass the bare label.
    QCOMPARE(row->labelText()->text(), QStringLiteral("Monthly Income : "));
    QCOMPARE(row->labelText()->palette().color(QPalette::WindowText), QColor::fromRgba(AppColors::kDataLabel));
    QCOMPARE(row->valueText()->palette().color(QPalette::WindowText), QColor(Qt::black));
    QCOMPARE(row->valueText()->font().weight(), QFont::Medium);
    // sp(14) at scale 1.
    QCOMPARE(row->labelText()->font().pixelSize(), 14);
    // The separator's trailing space is the only distance between the two, as the value starts
    // right where the label ends.
    QCOMPARE(row->valueText()->x(), row->labelText()->width());

    // 60 pixels are too few for label and value. The label is shortened with the ellipsis
    // character U+2026 while the value keeps its whole text.
    row->resize(60, row->heightForWidth(60));
    QVERIFY(row->labelText()->text().endsWith(QChar(0x2026)));
    QVERIFY(row->labelText()->width() <= 60);
    QCOMPARE(row->valueText()->text(), QStringLiteral("Between 10,000 and 20,000"));

    auto* bold = place(new PatientDataWidget({.label = "Education", .value = "Graduate", .valueWeight = QFont::Bold}),
                       QPoint(20, 200));
    // The weight given overrides the medium weight that the first row showed as the default.
    QCOMPARE(bold->valueText()->font().weight(), QFont::Bold);
  }

  void assetPathsNameCompiledInResources_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("resource");
    // The leading "assets" folder is dropped, a path that already starts with ":/" stays as it is,
    // and any other path gets ":/" in front.
    QTest::newRow("asset path") << "assets/images/ic_back.svg" << ":/images/ic_back.svg";
    QTest::newRow("resource path") << ":/images/logo.svg" << ":/images/logo.svg";
    QTest::newRow("bare path") << "images/logo.svg" << ":/images/logo.svg";
  }
  void assetPathsNameCompiledInResources() {
    QFETCH(QString, path);
    QTEST(assetResourcePath(path), "resource");
  }

  void fitPlacesThePictureInItsBox_data() {
    QTest::addColumn<ImageFit>("fit");
    QTest::addColumn<QSizeF>("image");
    QTest::addColumn<QRectF>("placed");
    const QSizeF wide(200, 100);
    // The box is 100 x 100.
    QTest::newRow("fill") << ImageFit::fill << wide << QRectF(0, 0, 100, 100);
    // Contain takes the smaller of the scales 0.5 and 1, giving 100 x 50 with 25 free above and
    // below.
    QTest::newRow("contain") << ImageFit::contain << wide << QRectF(0, 25, 100, 50);
    // Cover takes the larger scale, 1, so the picture sticks out by 50 on both sides and x is
    // negative.
    QTest::newRow("cover") << ImageFit::cover << wide << QRectF(-50, 0, 200, 100);
    QTest::newRow("fitWidth") << ImageFit::fitWidth << wide << QRectF(0, 25, 100, 50);
    QTest::newRow("fitHeight") << ImageFit::fitHeight << wide << QRectF(-50, 0, 200, 100);
    QTest::newRow("none") << ImageFit::none << QSizeF(40, 20) << QRectF(30, 40, 40, 20);
    QTest::newRow("scaleDown of a large picture") << ImageFit::scaleDown << wide << QRectF(0, 25, 100, 50);
    // The scale is never above 1, so a picture smaller than the box is just centred: (100 - 40) /
    // 2 = 30 and (100 - 20) / 2 = 40.
    QTest::newRow("scaleDown never enlarges") << ImageFit::scaleDown << QSizeF(40, 20) << QRectF(30, 40, 40, 20);
  }
  void fitPlacesThePictureInItsBox() {
    QFETCH(ImageFit, fit);
    QFETCH(QSizeF, image);
    QTEST(fitImageRect(fit, image, QRectF(0, 0, 100, 100)), "placed");
  }

  void svgAssetsKeepTheirProportionsAndTakeATint() {
    // The logo is 240 x 80.
    LocalSvgView* tinted = place(showLocalSvg(QStringLiteral("assets/images/logo.svg"), 120, std::nullopt, QColor(Qt::red)));
    // Only the width is given, so the height follows from the picture: 120 x 80 / 240 = 40.
    QCOMPARE(tinted->size(), QSize(120, 40));
    QVERIFY(paintsOnlyIn(tinted, Qt::red));

    AppSvgView* untinted = place(new AppSvgView(QStringLiteral("assets/images/logo.svg"), 60, 20), QPoint(20, 100));
    QCOMPARE(untinted->size(), QSize(60, 20));
    const QSet<QRgb> colours = opaqueColours(untinted);
    QVERIFY(colours.contains(QColor::fromRgba(AppColors::kPrimaryButton).rgb()));
    // A tint would leave a single colour; more than one shows that the picture's own colours are
    // kept.
    QVERIFY(colours.size() > 1);
  }

  void imageAssetsTakeTheirSizeFitAndTint() {
    LocalImageView* image = place(showLocalImg(QStringLiteral("assets/images/logo.svg"), 100, 100, ImageFit::fill, QColor(Qt::blue)));
    QVERIFY(image->isLoaded());
    QVERIFY(!image->isAnimated());
    // With fill the square size holds although the picture is three times as wide as it is high.
    QCOMPARE(image->size(), QSize(100, 100));
    QCOMPARE(image->fit(), ImageFit::fill);
    QVERIFY(paintsOnlyIn(image, Qt::blue));
    // This view is never placed in the window and has no parent, so the unique_ptr has to delete
    // it.
    const std::unique_ptr<LocalImageView> plain(showLocalImg(QStringLiteral("assets/images/logo.svg")));
    QCOMPARE(plain->fit(), ImageFit::scaleDown);
  }

  void aMissingAssetDrawsNothing() {
    LocalSvgView* svg = place(showLocalSvg(QStringLiteral("assets/images/none.svg"), 20, 20));
    QVERIFY(!svg->isLoaded());
    // A requested size is kept even if nothing could be loaded, so the layout around it does not
    // shift. With no size and no picture, as in the image view below, there is nothing to go by
    // and the view is 0 x 0.
    QCOMPARE(svg->size(), QSize(20, 20));
    QVERIFY(opaqueColours(svg).isEmpty());
    LocalImageView* image = place(showLocalImg(QStringLiteral("assets/images/none.png")));
    QVERIFY(!image->isLoaded());
    QCOMPARE(image->size(), QSize(0, 0));
  }

  // A radio option is chosen by its label as by its mark, shows the choice in
  // the console's primary colour, and leaves the keyboard where the doctor was typing.
  void radioOptionsChooseByTheirLabel() {
    // This test needs a layout and the keyboard focus, so it uses a window of its own. The group
    // is declared after the window and goes first; the widgets belong to the window.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* typing = new QLineEdit(&window);
    auto* ten = new AppRadioButton(QStringLiteral("ICD 10"), &window);
    auto* eleven = new AppRadioButton(QStringLiteral("ICD 11"), &window);
    QButtonGroup group;
    group.addButton(ten);
    group.addButton(eleven);
    column->addWidget(typing);
    column->addWidget(ten);
    column->addWidget(eleven);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    typing->setFocus();
    // Clicks 4 pixels from the right end, on the label and far from the mark, so a button that
    // reacts to its mark alone would fail.
    QTest::mouseClick(eleven, Qt::LeftButton, {}, QPoint(eleven->width() - 4, eleven->height() / 2));
    QVERIFY(eleven->isChecked());
    QTest::mouseClick(ten, Qt::LeftButton, {}, ten->markRect().center().toPoint());
    QVERIFY(ten->isChecked());
    QVERIFY(!eleven->isChecked());
    // The line edit had the focus before both clicks and must still have it: an option that took
    // the focus on a click would cut off the typing.
    QCOMPARE(QApplication::focusWidget(), typing);
    // The middle of the mark tells the two states apart: the primary colour when chosen, white
    // when not.
    QCOMPARE(pixelAt(ten, ten->markRect().center().toPoint()), QColor::fromRgba(AppColors::kPrimaryButton));
    QCOMPARE(pixelAt(eleven, eleven->markRect().center().toPoint()), QColor(Qt::white));
  }
};

QTEST_MAIN(TestButtons)
#include "tst_buttons.moc"
