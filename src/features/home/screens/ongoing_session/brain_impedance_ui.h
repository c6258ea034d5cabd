#pragma once

#include <QColor>
#include <QWidget>
#include <array>

#include "core/utils/enums.h"

// The head layout with the headband's electrodes as coloured dots, and a
// warning line when every measured electrode conducts poorly. Shows contact
// qualities only, never impedance numbers.
class BrainImpedanceUI final : public QWidget {
  Q_OBJECT
 public:
  // Measured electrodes in this order: F7, FP1, FP2, F8.
  using Qualities = std::array<EnumElectrodeQuality, 4>;
  static inline const QString kPoorConductionText = QStringLiteral("Experiencing Poor Conduction");

  explicit BrainImpedanceUI(double scale, QWidget* parent = nullptr);

  // Repaints only when something shown changed.
  void setValues(const Qualities& qualities, EnumSessionState mode);

  // Colour of a measured electrode in this mode.
  static QColor colorFor(EnumElectrodeQuality quality, EnumSessionState mode);
  // The warning line; empty when none shows.
  static QString impedanceStatus(const Qualities& qualities, EnumSessionState mode);

  // The dot of this label ("F7", "FP1", "FP2", "F8", "F3", "F4", "A1", "A2").
  QColor electrodeColor(const QString& label) const;
  QString statusText() const { return impedanceStatus(_qualities, _mode); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont _labelFont() const;
  // The diameter a dot needs to hold the widest label.
  double _labelDot() const;
  QSizeF _boxSize() const;
  double _margin() const;
  QFont _statusFont() const;
  double _statusHeight() const;

  double _scale;
  Qualities _qualities{EnumElectrodeQuality::unknown, EnumElectrodeQuality::unknown, EnumElectrodeQuality::unknown,
                       EnumElectrodeQuality::unknown};
  EnumSessionState _mode = EnumSessionState::idle;
};
