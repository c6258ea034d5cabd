/*
 * Builds the impedance record, judges from its contact qualities whether the headband is off, and
 * writes the impedances as JSON.
 */
#include "data/models/impedance_data_model.h"

ImpedanceData::ImpedanceData(double f7, double fp1, double fp2, double f8, double f3, double f4, double leftMastoid,
                             double rightMastoid)
    : electrodeF7(f7),
      electrodeFp1(fp1),
      electrodeFp2(fp2),
      electrodeF8(f8),
      electrodeF3(f3),
      electrodeF4(f4),
      leftMastoid(leftMastoid),
      rightMastoid(rightMastoid) {}

bool ImpedanceData::headbandRemoved() const {
  constexpr auto critical = EnumElectrodeQuality::critical;
  // One electrode in any other state, unknown included, makes this false, so a newly built value
  // does not count as removed.
  return qualityF7 == critical && qualityFp1 == critical && qualityFp2 == critical && qualityF8 == critical;
}

ordered_json ImpedanceData::toJson() const {
  ordered_json out;
  out["f7"] = electrodeF7;
  out["fp1"] = electrodeFp1;
  out["fp2"] = electrodeFp2;
  out["f8"] = electrodeF8;
  out["f3"] = electrodeF3;
  out["f4"] = electrodeF4;
  out["left_mastoid"] = leftMastoid;
  out["right_mastoid"] = rightMastoid;
  return out;
}
