// Record layouts of a vehicle-unit download (data dictionary types with the
// prefix Vu and their parts). Each reader takes the bytes of one record from
// the ByteReader and writes it in the output form of the decoder's JSON.
// The first generation names a card by its FullCardNumber, the second by a
// FullCardNumberAndGeneration: `VuGen` picks the layout and the key names.
#pragma once

#include <cstdint>

#include "decoder/byte_reader.h"
#include "decoder/json_out.h"

namespace ddd {

class Log;

namespace vu {

enum class VuGen { G1, G2, G2v2 };

inline bool isG2(VuGen g) { return g != VuGen::G1; }

// ---- parts ----
void activityChange(ByteReader& r, JsonOut& w);                      // ActivityChangeInfo
void specificCondition(ByteReader& r, JsonOut& w);                   // SpecificConditionRecord (5)
void downloadablePeriod(ByteReader& r, JsonOut& w);                  // VuDownloadablePeriod (8)
void sealDataVu(ByteReader& r, JsonOut& w);                          // SealDataVu (55)
void detailedSpeedBlock(ByteReader& r, JsonOut& w);                  // VuDetailedSpeedBlock (64)
void overSpeedingControl(ByteReader& r, JsonOut& w);                 // VuOverSpeedingControlData (9)
// PlaceRecord: G1 10 bytes; G2 21 with entry_gnss_place_record; G2v2 22
// (PlaceAuthRecord) with entry_gnss_place_auth_record.
void placeRecord(ByteReader& r, JsonOut& w, VuGen g);

// ---- records of the overview ----
void downloadActivity(ByteReader& r, JsonOut& w, VuGen g, Log* log);  // 58 / 59
void companyLock(ByteReader& r, JsonOut& w, VuGen g, Log* log);       // 98 / 99
void controlActivity(ByteReader& r, JsonOut& w, VuGen g);             // 31 / 32

// ---- records of a day ----
void cardIW(ByteReader& r, JsonOut& w, VuGen g, Log* log);            // 129 / 131
void placeDailyWorkPeriod(ByteReader& r, JsonOut& w, VuGen g);        // 28 / 40 / 41
void gnssAccumulatedDriving(ByteReader& r, JsonOut& w, VuGen g);      // - / 56 / 57
void borderCrossing(ByteReader& r, JsonOut& w);                       // 55
void loadUnload(ByteReader& r, JsonOut& w);                           // 58

// ---- events and faults ----
void event(ByteReader& r, JsonOut& w, VuGen g);                       // 83 / 91
void fault(ByteReader& r, JsonOut& w, VuGen g);                       // 82 / 90
void overSpeedingEvent(ByteReader& r, JsonOut& w, VuGen g);           // 31 / 32
void timeAdjustment(ByteReader& r, JsonOut& w, VuGen g, Log* log);    // 98 / 99
void powerSupplyInterruption(ByteReader& r, JsonOut& w);              // 87

// ---- technical data ----
void identification(ByteReader& r, JsonOut& w, VuGen g, Log* log);    // 116 / 126 / 138
void sensorPairedG1(ByteReader& r, JsonOut& w, Log* log);             // SensorPaired (20)
void sensorPairedRecord(ByteReader& r, JsonOut& w, Log* log);         // SensorPairedRecord (28)
void sensorExternalGnss(ByteReader& r, JsonOut& w, Log* log);         // SensorExternalGNSSCoupledRecord (28)
// VuCalibrationRecord: G1 167 bytes; G2 222 (+ seals); G2v2 252.
void calibration(ByteReader& r, JsonOut& w, VuGen g, Log* log);
void cardRecord(ByteReader& r, JsonOut& w, Log* log);                 // VuCardRecord (45)
void itsConsent(ByteReader& r, JsonOut& w);                           // VuITSConsentRecord (20)

}  // namespace vu
}  // namespace ddd
