// The tachograph code tables (data dictionary codes -> program texts) and the
// renderers built on them. All tables are built once on first use and are
// read-only afterwards, so they are safe to share between requests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

class Value;

// An immutable map from integer code to text.
class CodeTable {
public:
    using Entry = std::pair<int64_t, std::string_view>;
    CodeTable(std::initializer_list<Entry> entries);
    // The text of code, or nullptr when the code is not in the table.
    const std::string_view* find(int64_t code) const;
    size_t size() const { return entries_.size(); }

private:
    std::vector<Entry> entries_;  // sorted by code
};

const CodeTable& nationTable();             // distinguishing signs of countries
const CodeTable& eventTypeTable();          // event and fault types
const CodeTable& eventPurposeTable();       // event and fault record purposes
const CodeTable& equipmentTypeTable();      // card and equipment types
const CodeTable& entryTypeTable();          // daily work period entry types
const CodeTable& calibrationPurposeTable(); // workshop calibration purposes
const CodeTable& specificConditionTable();  // out of scope, ferry/train
const CodeTable& loadTypeTable();           // load and unload operations

// Text of an event or fault type; "" for null.
std::string eventName(const Value& v);
// Kinds of a control from its type bits; "" for null, "—" when no bit is set.
std::string controlType(const Value& v);
// The cards in the driver and co-driver slots of a unit; "" for null.
std::string cardSlotsStatus(const Value& v);

}  // namespace kv
