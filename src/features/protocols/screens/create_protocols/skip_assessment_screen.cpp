/*
 * Draws a fixed plan as a diagram of linked boxes and turns a press on Continue into a list of
 * sessions. Both halves of the diagram are built into one card, and boxes refer to each other by
 * string id, so an arrow can run from one half to the other. A switch writes its flag to the
 * shared controller, and the flag's change signal comes back through _refresh, so the controller
 * holds the state and the switches only show it. Continue stores settings and sessions in the
 * controller first and asks for the next step last.
 */
#include "features/protocols/screens/create_protocols/skip_assessment_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "features/protocols/widgets/protocol_colors.h"
#include "core/utils/design_scale.h"
#include "state/patients/schedule_clock.h"
#include "state/protocols/protocol_controller.h"
#include "features/protocols/screens/create_protocols/wizard_page_support.h"
#include "features/protocols/widgets/plan_day_cell.h"
#include "features/protocols/widgets/protocol_option_tile.h"
#include "kit/widgets/app_button.h"
#include "kit/widgets/app_switch.h"
#include "kit/widgets/arrow_container.h"
#include "kit/widgets/arrow_element.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/local_assets.h"

namespace {
// Selects fill, outline and corner radius in DiagramBox::paintEvent. A card has rounder corners
// than the rest, 16 design units against 10.
enum class BoxLook { assessment, plan, information, card };

// A rounded box of the diagram.
class DiagramBox final : public QWidget {
 public:
  DiagramBox(BoxLook look, QWidget* parent) : QWidget(parent), _look(look) {}

 protected:
  // Radius and scaled pen widths are worked out on each paint, so a repaint after a change of
  // scale needs no stored sizes to be updated.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is drawn centred on the path, so half of it falls outside: a pen 1.5 wide
    // reaches 0.75 beyond. The inset of 1 keeps that half from being clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = design::r(_look == BoxLook::card ? 16 : 10);
    switch (_look) {
      // The braces give the gradient its own scope; without them the later case labels would jump
      // past its initialisation, which C++ rejects.
      case BoxLook::assessment: {
        QLinearGradient gradient(box.topLeft(), box.bottomLeft());
        gradient.setColorAt(0, QColor::fromRgba(ProtocolColors::kAssessmentTop));
        gradient.setColorAt(1, QColor::fromRgba(ProtocolColors::kAssessmentBottom));
        // Without this the painter's default pen would draw a line round the gradient.
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        break;
      }
      case BoxLook::plan:
        painter.setPen(QPen(QColor::fromRgba(ProtocolColors::kGreenBorder), design::r(1.5)));
        painter.setBrush(QColor::fromRgba(ProtocolColors::kPlanBox));
        break;
      case BoxLook::information:
        painter.setPen(QPen(QColor::fromRgba(ProtocolColors::kGreenBorder), design::r(1.5)));
        painter.setBrush(QColor::fromRgba(ProtocolColors::kInfoFill));
        break;
      case BoxLook::card:
        painter.setPen(QPen(QColor::fromRgba(AppColors::kDropAreaBorder), 1));
        painter.setBrush(QColor::fromRgba(AppColors::kWhite));
        break;
    }
    painter.drawRoundedRect(box, radius, radius);
  }

 private:
  BoxLook _look;
};

// Wraps a widget as a diagram node that others can point to by id. An empty target leaves the
// arrow settings untouched, for a node where arrows only end. The default anchors serve nodes
// stacked from top to bottom; a sideways arrow has to pass its own pair.
ArrowElement* _node(const QString& id, const QString& target, QWidget* child, QWidget* parent, QRgb colour,
                    QPointF from = QPointF(0, 1), QPointF to = QPointF(0, -1)) {
  auto* element = new ArrowElement(id, child, parent);
  if (!target.isEmpty()) {
    element->setTargetId(target);
    element->setSourceAnchor(from);
    element->setTargetAnchor(to);
    element->setColor(QColor::fromRgba(colour));
    design::follow(element, [element] {
      // The floor of 1 keeps the line from fading at small scales: if design::r(2) gives 0.8, the
      // stroke is still 1.
      element->setStrokeWidth(qMax(1.0, design::r(2)));
      element->setTipLength(design::r(10));
    });
  }
  return element;
}

QLabel* _centred(const QString& text, double size, QFont::Weight weight, QRgb colour, QWidget* parent) {
  QLabel* label = makeScaledLabel(text, size, weight, colour, parent);
  label->setAlignment(Qt::AlignCenter);
  return label;
}
}  // namespace

// The order of the steps matters: the flags are cleared first, the sections then create the
// switches, and only after that are the notifiers connected, because _refresh uses all three
// switches without a null check.
SkipAssessmentScreen::SkipAssessmentScreen(QWidget* parent) : QWidget(parent), _pc(protocolController()) {
  setObjectName(QStringLiteral("skip_assessment_screen"));
  // The page opens with every assessment off.
  _pc.baselineAssessment.set(false);
  _pc.midlineAssessment.set(false);
  _pc.endlineAssessment.set(false);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addLayout(WizardPage::header(QString(), QStringLiteral("skip_assessment_back"),
                                       [this] { _pc.changeProtocolStepPatientDetails(0, 1); }, this));

  auto* card = new DiagramBox(BoxLook::card, nullptr);
  auto* row = new QHBoxLayout(card);
  design::follow(this, [column, row] {
    column->setSpacing(qRound(design::h(16)));
    row->setContentsMargins(qRound(design::w(28)), qRound(design::h(24)), qRound(design::w(28)), qRound(design::h(24)));
    row->setSpacing(qRound(design::w(60)));
  });
  // Added first, the section named right stands on the left in a left-to-right layout. Its stretch
  // of 1 gives it the spare width, while the other section keeps its own width and is centred
  // vertically.
  row->addWidget(_rightSection(card), 1);
  row->addWidget(_leftSection(card), 0, Qt::AlignVCenter);
  // The card is the arrow area of both sections.
  _arrows = new ArrowContainer(card, this);
  _arrows->setObjectName(QStringLiteral("skip_assessment_arrows"));
  column->addWidget(_arrows);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  _continue = WizardPage::darkButton(QStringLiteral("Continue"), QStringLiteral("skip_assessment_continue"), 200,
                                     [this] { onContinue(); }, this);
  bottom->addWidget(_continue);
  column->addLayout(bottom);

  // One slot can serve all three notifiers because _refresh takes no argument and reads every flag
  // again. With this screen as the receiver, Qt drops the connections when it is destroyed, so a
  // later change of a flag cannot call into a deleted page.
  for (RxNotifier* n : {_pc.baselineAssessment.notifier(), _pc.midlineAssessment.notifier(),
                        _pc.endlineAssessment.notifier()}) {
    connect(n, &RxNotifier::changed, this, &SkipAssessmentScreen::_refresh);
  }
  // The flags were cleared before the connections existed, so no signal has reached the switches
  // yet; this call gives them their first state.
  _refresh();
}

// Builds the titles and, below them, the chain baseline, tdcs, midline, endline, one row per node.
// Each row lies between two stretches, which centre it, so rows line up only if their contents are
// equally wide.
QWidget* SkipAssessmentScreen::_rightSection(QWidget* parent) {
  auto* section = new QWidget(parent);
  section->setObjectName(QStringLiteral("RightSection"));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  auto* titles = new QVBoxLayout;
  design::follow(section, [column, titles] {
    column->setSpacing(qRound(design::h(34)));
    titles->setSpacing(qRound(design::h(6)));
  });
  titles->addWidget(_centred(QStringLiteral("OVRA Protocol"), 22, QFont::Bold, AppColors::kScheduleDark, section));
  titles->addWidget(_centred(QStringLiteral("You can customise OVRA protocol by adding\nBaseline, Midline and Endline "
                                            "Neurocognitive assessment"),
                             14, QFont::Normal, ProtocolColors::kGreyText, section));
  column->addLayout(titles);

  // One row of the chain. The target is the id of the node its arrow leads to, empty for the last.
  // A null flag marks the plan row, which gets no switch and whose text is not read.
  struct Node {
    const char* id;
    const char* target;
    const char* text;
    Rx<bool>* flag;
  };
  const Node nodes[] = {
      {"baseline", "tdcs", "Baseline Neuro-Cognitive Assessment", &_pc.baselineAssessment},
      {"tdcs", "midline", nullptr, nullptr},
      {"midline", "endline", "Midline Neuro-Cognitive Assessment", &_pc.midlineAssessment},
      {"endline", "", "Endline Neuro-Cognitive Assessment", &_pc.endlineAssessment},
  };
  // Counts only rows with a switch: the nodes at 0, 2 and 3 fill _switches at 0, 1 and 2. The
  // header's accessors and _refresh rely on that order, so moving an assessment in the table means
  // changing them too.
  int switchIndex = 0;
  for (const Node& node : nodes) {
    auto* line = new QHBoxLayout;
    design::follow(section, [line] { line->setSpacing(qRound(design::w(20))); });
    line->addStretch(1);
    const QString id = QString::fromLatin1(node.id);
    if (node.flag != nullptr) {
      auto* box = new DiagramBox(BoxLook::assessment, nullptr);
      design::follow(box, [box] { box->setFixedSize(qRound(design::w(360)), qRound(design::h(56))); });
      auto* inner = new QVBoxLayout(box);
      inner->addWidget(_centred(QString::fromLatin1(node.text), 15, QFont::DemiBold, AppColors::kScheduleDark, box));
      auto* element = _node(id, QString::fromLatin1(node.target), box, section, ProtocolColors::kArrow);
      element->setObjectName(QStringLiteral("node_") + id);
      line->addWidget(element);
      auto* toggle = new AppSwitch(section);
      toggle->setObjectName(id + QStringLiteral("_switch"));
      // The lambda outlives the local table, so it captures a copy of the pointer, which leads to
      // the controller's own flag, and not the node.
      Rx<bool>* flag = node.flag;
      connect(toggle, &AppSwitch::switched, this, [flag](bool on) { flag->set(on); });
      _switches[switchIndex++] = toggle;
      line->addWidget(toggle);
    } else {
      auto* box = new DiagramBox(BoxLook::plan, nullptr);
      auto* inner = new QVBoxLayout(box);
      design::follow(box, [box, inner] {
        box->setFixedSize(qRound(design::w(360)), qRound(design::h(72)));
        inner->setSpacing(qRound(design::h(2)));
      });
      inner->addWidget(_centred(QStringLiteral("tDCS + CET + EEG"), 16, QFont::Bold, AppColors::kScheduleDark, box));
      inner->addWidget(_centred(QStringLiteral("20 Sessions / 10 Days"), 14, QFont::Medium, AppColors::kScheduleDark, box));
      // The plan box is also the start of the green arrow to the session's make-up.
      auto* green = _node(QStringLiteral("tdcs1"), QStringLiteral("information"), box, nullptr,
                          ProtocolColors::kGreenArrow, QPointF(1, 0), QPointF(-1, 0));
      // An element made by _node carries one arrow, and the plan box needs two. So two elements
      // are nested: the inner one, tdcs1, points sideways to the information box, and the outer
      // one, tdcs, points to midline and is the target of baseline's arrow.
      auto* element = _node(id, QString::fromLatin1(node.target), green, section, ProtocolColors::kArrow);
      element->setObjectName(QStringLiteral("node_") + id);
      line->addWidget(element);
      // Keeps the plan box in line with the assessment boxes, whose switches sit beside them.
      line->addSpacing(0);
      // addSpacing returns nothing, so the spacer is fetched back as the row's last item. This has
      // to happen before the closing stretch is added, which would then be the last item instead.
      QSpacerItem* gap = line->itemAt(line->count() - 1)->spacerItem();
      design::follow(section, [line, gap] {
        // A box layout puts no spacing of its own beside a spacer, so the gap has to include the
        // 20 units other rows get from setSpacing. With a switch 44 wide and a scale of 1, it is
        // 44 + 20 = 64. The temporary switch exists only to be measured.
        gap->changeSize(AppSwitch().sizeHint().width() + qRound(design::w(20)), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        // The layout caches its sizes and does not notice changeSize; without this the old gap
        // would stay in use.
        line->invalidate();
      });
    }
    line->addStretch(1);
    column->addLayout(line);
  }
  return section;
}

// Stacks a caption, the logo and the box that lists the parts of a session. Two arrows end at that
// box: the logo's, and the green one that starts at the plan box in _rightSection, so its id must
// match in both places.
QWidget* SkipAssessmentScreen::_leftSection(QWidget* parent) {
  auto* section = new QWidget(parent);
  section->setObjectName(QStringLiteral("LeftSection"));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  design::follow(section, [column] { column->setSpacing(qRound(design::h(30))); });
  column->addWidget(_centred(QStringLiteral("Each Stimulation session\nconsists of"), 15, QFont::Normal,
                             ProtocolColors::kGreyText, section));
  auto* logo = makeDarkBadge(QStringLiteral("assets/images/ic_brand_mark.svg"), 64, nullptr);
  column->addWidget(_node(QStringLiteral("logo"), QStringLiteral("information"), logo, section, ProtocolColors::kArrow),
                    0, Qt::AlignHCenter);

  auto* info = new DiagramBox(BoxLook::information, nullptr);
  auto* rows = new QVBoxLayout(info);
  design::follow(info, [rows] {
    rows->setContentsMargins(qRound(design::w(18)), qRound(design::h(16)), qRound(design::w(18)), qRound(design::h(16)));
    rows->setSpacing(qRound(design::h(12)));
  });
  // Each row holds a duration, a label and an icon. The durations add up to 2.5 + 20 + 2.5 = 25,
  // the number onContinue stores as the session duration, so the two should be changed together.
  const char* const parts[][3] = {{"2.5 min", "Pre-EEG", "assets/images/ic_eeg.svg"},
                                  {"20 min", "tDCS + CET", "assets/images/ic_tdcs.svg"},
                                  {"2.5 min", "Post-EEG", "assets/images/ic_eeg.svg"}};
  for (const auto& part : parts) {
    auto* line = new QHBoxLayout;
    auto* duration = new DiagramBox(BoxLook::card, info);
    auto* durationRow = new QHBoxLayout(duration);
    durationRow->addWidget(_centred(QString::fromLatin1(part[0]), 14, QFont::DemiBold, AppColors::kScheduleDark, duration));
    line->addWidget(duration);
    auto* chip = new DiagramBox(BoxLook::card, info);
    auto* chipRow = new QHBoxLayout(chip);
    auto* icon = new LocalSvgView(QString::fromLatin1(part[2]), design::h(20), design::h(20), std::nullopt, chip);
    chipRow->addWidget(icon);
    chipRow->addWidget(makeScaledLabel(QString::fromLatin1(part[1]), 14, QFont::Medium, AppColors::kScheduleDark, chip));
    chipRow->addStretch(1);
    design::follow(chip, [line, duration, durationRow, chip, chipRow, icon] {
      line->setSpacing(qRound(design::w(10)));
      durationRow->setContentsMargins(qRound(design::w(10)), qRound(design::h(6)), qRound(design::w(10)), qRound(design::h(6)));
      // The same fixed width in each row keeps durations and chips in straight columns, although
      // "20 min" is shorter than "2.5 min".
      duration->setFixedWidth(qRound(design::w(90)));
      chipRow->setContentsMargins(qRound(design::w(10)), qRound(design::h(6)), qRound(design::w(10)), qRound(design::h(6)));
      chipRow->setSpacing(qRound(design::w(8)));
      icon->setFixedSize(qRound(design::h(20)), qRound(design::h(20)));
      chip->setFixedWidth(qRound(design::w(170)));
    });
    line->addWidget(chip);
    rows->addLayout(line);
  }
  column->addWidget(_node(QStringLiteral("information"), QString(), info, section, ProtocolColors::kArrow));
  return section;
}

// Copies all three flags, whichever one changed, so the switches also follow a flag that is set
// from outside this page.
void SkipAssessmentScreen::_refresh() {
  _switches[0]->setChecked(_pc.baselineAssessment.value());
  _switches[1]->setChecked(_pc.midlineAssessment.value());
  _switches[2]->setChecked(_pc.endlineAssessment.value());
}

// Writes the settings to the controller and reads them back while filling the sessions, so the
// plan and the settings shown beside it cannot differ. The new plan replaces the one held before.
void SkipAssessmentScreen::onContinue() {
  ProtocolController::Plan plan;
  _pc.totalDays.set(kPlanDays);
  _pc.totalSessions.set(kPlanSessions);
  _pc.current.set(2.0);
  _pc.defaultPlanDuration.set(25);
  _pc.prePostEeg.set(true);
  _pc.applyToAllSessions.set(true);
  // Calendar days at the time of the press, read once: a daylight-saving
  // change neither moves the time of day nor puts two days on one date.
  const QDateTime now = ScheduleClock::now();
  // Counting from 1 leaves out today: a press on the 3rd at 14:30 gives sessions from the 4th to
  // the 13th, at 14:30 local time.
  for (int k = 1; k <= _pc.totalDays.value(); ++k) {
    // Two sessions a day over 10 days make the 20 stored in totalSessions. The 2 is not derived
    // from the constants, so kPlanSessions has to remain twice kPlanDays.
    for (int i = 0; i < 2; ++i) {
      PatientCalendarNewSession s{};  // {}: gcc -O1 otherwise warns falsely on its optional strings
      s.scheduledAt = WireTime::fromDateTime(now.addDays(k));
      s.status = QStringLiteral("SCHEDULED");
      s.tdcsCurrent = _pc.current.value();
      s.duration = _pc.defaultPlanDuration.value();
      s.preEEG = s.postEEG = _pc.prePostEeg.value();
      plan.append(s);
    }
  }
  // Stored before the step change, so that the plan is in place by the time the review page is
  // reached.
  _pc.sessionPlan.set(std::move(plan));
  _pc.changeProtocolStepPatientDetails(2, 1);
}
