#pragma once

#include "core/utils/enums.h"
#include "core/utils/json_reader.h"

// The live contact impedance (kilo-ohms) and contact quality of the
// headband's EEG electrodes for one patient. Written in place by the
// telemetry link, which then refreshes the holder that owns this value.
struct ImpedanceData {
  double electrodeF7;
  double electrodeFp1;
  double electrodeFp2;
  double electrodeF8;
  double electrodeF3;
  double electrodeF4;
  double leftMastoid;
  double rightMastoid;
  EnumElectrodeQuality qualityF7 = EnumElectrodeQuality::unknown;
  EnumElectrodeQuality qualityFp1 = EnumElectrodeQuality::unknown;
  EnumElectrodeQuality qualityFp2 = EnumElectrodeQuality::unknown;
  EnumElectrodeQuality qualityF8 = EnumElectrodeQuality::unknown;

  // The contact qualities under the names the telemetry uses (F7, FP1, FP2, F8).
  EnumElectrodeQuality& f7Quality() { return qualityF7; }
  EnumElectrodeQuality& fp1Quality() { return qualityFp1; }
  EnumElectrodeQuality& fp2Quality() { return qualityFp2; }
  EnumElectrodeQuality& f8Quality() { return qualityF8; }
  EnumElectrodeQuality f7Quality() const { return qualityF7; }
  EnumElectrodeQuality fp1Quality() const { return qualityFp1; }
  EnumElectrodeQuality fp2Quality() const { return qualityFp2; }
  EnumElectrodeQuality f8Quality() const { return qualityF8; }

  // Every constructed value starts its qualities at unknown.
  ImpedanceData(double f7, double fp1, double fp2, double f8, double f3, double f4, double leftMastoid,
                double rightMastoid);

  // All four watched electrodes have lost contact.
  bool headbandRemoved() const;
  // The eight impedances; the qualities are not written.
  ordered_json toJson() const;
};
