// Record layouts of a vehicle-unit download (data dictionary types with the
// prefix Vu and their parts). Each reader takes the bytes of one record from
// the ByteReader and returns it in the output form of the decoder's JSON.
// The first generation names a card by its FullCardNumber, the second by a
// FullCardNumberAndGeneration: `VuGen` picks the layout and the key names.
#pragma once

#include <cstdint>

#include "decoder/byte_reader.h"
#include "common/value.h"

namespace ddd {

class Log;

namespace vu {

enum class VuGen { G1, G2, G2v2 };

inline bool isG2(VuGen g) { return g != VuGen::G1; }

// ---- parts ----
kv::Value holderName(ByteReader& r, Log* log);                // HolderName (72)
kv::Value activityChange(uint16_t word);                      // ActivityChangeInfo
kv::Value activityChange(ByteReader& r);
kv::Value specificCondition(ByteReader& r);                   // SpecificConditionRecord (5)
kv::Value downloadablePeriod(ByteReader& r);                  // VuDownloadablePeriod (8)
kv::Value sealDataVu(ByteReader& r);                          // SealDataVu (55)
kv::Value detailedSpeedBlock(ByteReader& r);                  // VuDetailedSpeedBlock (64)
kv::Value overSpeedingControl(ByteReader& r);                 // VuOverSpeedingControlData (9)
// PlaceRecord: G1 10 bytes; G2 21 with entry_gnss_place_record; G2v2 22
// (PlaceAuthRecord) with entry_gnss_place_auth_record.
kv::Value placeRecord(ByteReader& r, VuGen g);

// ---- records of the overview ----
kv::Value downloadActivity(ByteReader& r, VuGen g, Log* log);  // 58 / 59
kv::Value companyLock(ByteReader& r, VuGen g, Log* log);       // 98 / 99
kv::Value controlActivity(ByteReader& r, VuGen g);             // 31 / 32

// ---- records of a day ----
kv::Value cardIW(ByteReader& r, VuGen g, Log* log);            // 129 / 131
kv::Value placeDailyWorkPeriod(ByteReader& r, VuGen g);        // 28 / 40 / 41
kv::Value gnssAccumulatedDriving(ByteReader& r, VuGen g);      // - / 56 / 57
kv::Value borderCrossing(ByteReader& r);                       // 55
kv::Value loadUnload(ByteReader& r);                           // 58

// ---- events and faults ----
kv::Value event(ByteReader& r, VuGen g);                       // 83 / 91
kv::Value fault(ByteReader& r, VuGen g);                       // 82 / 90
kv::Value overSpeedingEvent(ByteReader& r, VuGen g);           // 31 / 32
kv::Value timeAdjustment(ByteReader& r, VuGen g, Log* log);    // 98 / 99
kv::Value powerSupplyInterruption(ByteReader& r);              // 87

// ---- technical data ----
kv::Value identification(ByteReader& r, VuGen g, Log* log);    // 116 / 126 / 138
kv::Value sensorPairedG1(ByteReader& r, Log* log);             // SensorPaired (20)
kv::Value sensorPairedRecord(ByteReader& r, Log* log);         // SensorPairedRecord (28)
kv::Value sensorExternalGnss(ByteReader& r, Log* log);         // SensorExternalGNSSCoupledRecord (28)
// VuCalibrationRecord: G1 167 bytes; G2 222 (+ seals); G2v2 252.
kv::Value calibration(ByteReader& r, VuGen g, Log* log);
kv::Value cardRecord(ByteReader& r, Log* log);                 // VuCardRecord (45)
kv::Value itsConsent(ByteReader& r);                           // VuITSConsentRecord (20)

}  // namespace vu
}  // namespace ddd
