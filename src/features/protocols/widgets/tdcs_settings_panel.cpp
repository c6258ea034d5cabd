/*
 * Builds the tiles for current, session minutes and pre/post EEG and keeps them in step with the
 * working protocol. Data runs in a loop: a tap writes to the ProtocolController, the value's
 * notifier fires, and _refresh marks the matching tiles from the controller's values. The panel
 * stores no choice itself, so a change made elsewhere to the same values shows here as well. The
 * controller is held by reference and must outlive the panel.
 */
#include "features/protocols/widgets/tdcs_settings_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/constants/theme.h"
#include "features/protocols/widgets/protocol_colors.h"
#include "core/utils/design_scale.h"
#include "state/protocols/protocol_controller.h"
#include "features/protocols/widgets/protocol_option_tile.h"
#include "kit/widgets/field_style.h"
#include "kit/widgets/local_assets.h"

namespace {
// Read by index when the tiles are made and again in _refresh, so tile i must stand for entry i.
// The constructor writes its loop bounds, 4 and 5, as plain numbers; they have to change together
// with these tables.
const double kPanelCurrents[] = {0.5, 1.0, 1.5, 2.0};
const int kPanelMinutes[] = {10, 15, 20, 25, 30};

QLabel* _heading(const QString& text, QWidget* parent) {
  return makeScaledLabel(text, 16, QFont::DemiBold, AppColors::kScheduleDark, parent);
}
}  // namespace

QWidget* makeEegNote(QWidget* parent) {
  auto* note = new QWidget(parent);
  auto* row = new QHBoxLayout(note);
  row->setContentsMargins(0, 0, 0, 0);
  auto* icon = new LocalSvgView(QStringLiteral("assets/images/ic_info.svg"), design::h(16), design::h(16), std::nullopt, note);
  row->addWidget(icon, 0, Qt::AlignTop);
  // The row spacing is set nowhere but in this callback. It captures row and icon as bare
  // pointers, which works because both belong to note, the widget it is registered for.
  design::follow(note, [row, icon] {
    row->setSpacing(qRound(design::w(6)));
    icon->setFixedSize(qRound(design::h(16)), qRound(design::h(16)));
  });
  auto* text = makeScaledLabel(QStringLiteral("Each tDCS session is preceded and succeeded by 2.5 mins of EEG, in order "
                                           "to aid a measurement-based care program.  "),
                            12, QFont::Normal, ProtocolColors::kTileText, note);
  text->setObjectName(QStringLiteral("eeg_note"));
  text->setWordWrap(true);
  row->addWidget(text, 1);
  return note;
}

TdcsSettingsPanel::TdcsSettingsPanel(ProtocolController& pc, QWidget* parent) : QWidget(parent), _pc(pc) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(qRound(design::h(12)));
  auto* top = new QHBoxLayout;
  top->setSpacing(qRound(design::w(28)));

  auto* currentColumn = new QVBoxLayout;
  currentColumn->addWidget(_heading(QStringLiteral("Current"), this));
  auto* currentGrid = new QGridLayout;
  currentGrid->setHorizontalSpacing(qRound(design::w(10)));
  currentGrid->setVerticalSpacing(qRound(design::h(6)));
  for (int i = 0; i < 4; ++i) {
    const double value = kPanelCurrents[i];
    // One fixed decimal makes the label "1.0" rather than "1", and the same label ends the object
    // name below, as in "current_tile_1.0".
    auto* tile = new ProtocolOptionTile(
        {QString::number(value, 'f', 1), 110,
         value == 2.0 ? ProtocolOptionTile::Recommended::underFrame : ProtocolOptionTile::Recommended::none, true,
         [this, value] { _pc.current.set(value); }},
        this);
    tile->setObjectName(QStringLiteral("current_tile_") + tile->label());
    currentGrid->addWidget(tile, i / 2, i % 2, Qt::AlignTop | Qt::AlignLeft);
    _currentTiles << tile;
  }
  currentColumn->addLayout(currentGrid);
  currentColumn->addStretch(1);
  top->addLayout(currentColumn);

  auto* timeColumn = new QVBoxLayout;
  timeColumn->addWidget(_heading(QStringLiteral("Time"), this));
  auto* timeGrid = new QGridLayout;
  timeGrid->setHorizontalSpacing(qRound(design::w(10)));
  timeGrid->setVerticalSpacing(qRound(design::h(6)));
  for (int i = 0; i < 5; ++i) {
    const int minutes = kPanelMinutes[i];
    auto* tile = new ProtocolOptionTile(
        {QStringLiteral("%1 mins").arg(minutes), 155,
         minutes == 20 ? ProtocolOptionTile::Recommended::underFrame : ProtocolOptionTile::Recommended::none, true,
         [this, minutes] { _pc.sessionDuration.set(minutes); }},
        this);
    tile->setObjectName(QStringLiteral("minutes_tile_%1").arg(minutes));
    // Two tiles to a row: the fifth, 30 mins (i = 4), lands alone in row 2, column 0.
    timeGrid->addWidget(tile, i / 2, i % 2, Qt::AlignTop | Qt::AlignLeft);
    _minuteTiles << tile;
  }
  timeColumn->addLayout(timeGrid);
  timeColumn->addStretch(1);
  top->addLayout(timeColumn);
  top->addStretch(1);
  column->addLayout(top);

  column->addWidget(_heading(QStringLiteral("Pre/Post EEG"), this));
  // The toggle reads the controller at the moment of the tap, so it inverts the present value and
  // not the one from construction.
  _eegTile = new ProtocolOptionTile({QStringLiteral("Pre/Post EEG"), 230, ProtocolOptionTile::Recommended::none, true,
                                     [this] { _pc.prePostEeg.set(!_pc.prePostEeg.value()); }},
                                    this);
  _eegTile->setObjectName(QStringLiteral("eeg_tile"));
  column->addWidget(_eegTile);
  column->addWidget(makeEegNote(this));

  for (RxNotifier* n : {pc.current.notifier(), pc.sessionDuration.notifier(), pc.prePostEeg.notifier()}) {
    connect(n, &RxNotifier::changed, this, &TdcsSettingsPanel::_refresh);
  }
  // The connections report later changes only, so the first marking is done by hand, after all
  // tiles exist.
  _refresh();
}

// A value that is in no table, such as 12 minutes, leaves its whole group unmarked. Comparing
// doubles with == works for the currents because a tap stores the very table entry.
void TdcsSettingsPanel::_refresh() {
  for (int i = 0; i < _currentTiles.size(); ++i) _currentTiles[i]->setSelected(_pc.current.value() == kPanelCurrents[i]);
  for (int i = 0; i < _minuteTiles.size(); ++i) _minuteTiles[i]->setSelected(_pc.sessionDuration.value() == kPanelMinutes[i]);
  _eegTile->setSelected(_pc.prePostEeg.value());
}
