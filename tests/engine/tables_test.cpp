/*
 * Checks the code tables and the functions that turn codes into Bulgarian text. Table sizes and
 * sample rows come first, then the renderers for events, control types and card slots, with null,
 * unknown and fractional input among the cases.
 */
#include <gtest/gtest.h>

#include "engine/core/field_decoders.h"
#include "engine/core/tables.h"
#include "engine/core/text.h"

using namespace kv;

TEST(CodeTables, SizesAndSampleTexts) {
    // The exact sizes catch a row added or lost that the samples below would not touch.
    EXPECT_EQ(nationTable().size(), 59u);
    EXPECT_EQ(eventTypeTable().size(), 44u);
    EXPECT_EQ(eventPurposeTable().size(), 8u);
    EXPECT_EQ(equipmentTypeTable().size(), 13u);
    EXPECT_EQ(entryTypeTable().size(), 8u);
    EXPECT_EQ(calibrationPurposeTable().size(), 7u);
    EXPECT_EQ(specificConditionTable().size(), 5u);
    EXPECT_EQ(loadTypeTable().size(), 3u);

    struct Case {
        const CodeTable& table;
        int64_t code;
        const char* want;  // nullptr: not in the table
    } cases[] = {
        {nationTable(), 0x15, "UK"},
        {nationTable(), 0x37, "TJ"},
        {nationTable(), 0x38, nullptr},
        {nationTable(), 0xFC, nullptr},
        {nationTable(), 0xFF, "WLD"},
        {eventTypeTable(), 0x0F, nullptr},
        {eventTypeTable(), 0x39, "Неизправност на ITS интерфейса"},
        {eventPurposeTable(), 7, "Активно / текущо събитие"},
        {equipmentTypeTable(), 12, "M1N1 адаптер"},
        {entryTypeTable(), 5, "Край (време, прието от ТУ)"},
        {calibrationPurposeTable(), 6, "Въвеждане на време без калибриране"},
        {specificConditionTable(), 3, "Ферибот/влак — начало"},
        {loadTypeTable(), 0, nullptr},
        {loadTypeTable(), 3, "Товарене/разтоварване"},
    };
    for (const auto& c : cases) {
        const std::string_view* t = c.table.find(c.code);
        if (!c.want) {
            EXPECT_EQ(t, nullptr) << c.code;
        } else {
            // Must be an ASSERT, because the next line dereferences the pointer.
            ASSERT_NE(t, nullptr) << c.code;
            EXPECT_EQ(*t, c.want);
        }
    }
    // A code without a row is written as its number, and a whole double without a fraction: 0.0
    // gives "0".
    EXPECT_EQ(lookup(loadTypeTable(), Value(0.0)), "0");
    EXPECT_EQ(lookup(eventPurposeTable(), Value(9.0)), "9");
}

// Null gives an empty text, while a text or a fraction such as 2.5 is treated as code 0. Codes
// without a text of their own show their hex value: 0x55 as a plain code, 0x80 and 0xFF as
// manufacturer-specific.
TEST(Renderers, EventName) {
    struct Case {
        Value v;
        const char* want;
    } cases[] = {
        {Value(), ""},
        {Value(0x07), "Превишаване на скоростта"},
        {Value(double(0x0F)), "Събитие без допълнителни подробности"},
        {Value(0x1C), "Опит за нарушаване на сигурността (ТУ)"},
        {Value(0x3A), "Неизправност на записващото оборудване"},
        {Value(0x41), "Неизправност на картата"},
        {Value(0x80), "Специфично за производителя (0x80)"},
        {Value(0xFF), "Специфично за производителя (0xFF)"},
        {Value(0x55), "Код 0x55"},
        {Value(0x7F), "Код 0x7F"},
        {Value("x"), "Събитие без допълнителни подробности"},  // a text is code 0
        {Value(2.5), "Събитие без допълнителни подробности"},
    };
    for (const auto& c : cases) EXPECT_EQ(eventName(c.v), c.want) << pyStr(c.v);
}

// The control type is a set of bits, listed from the highest down: 0x88 is 0x80 (card download)
// plus 0x08 (calibration check), and 0xC0 is 0x80 plus 0x40 (unit download). With none of the
// upper five bits set the result is a dash, but null gives an empty text.
TEST(Renderers, ControlTypeAndCardSlots) {
    EXPECT_EQ(controlType(Value()), "");
    EXPECT_EQ(controlType(Value(0)), "—");
    EXPECT_EQ(controlType(Value(0x07)), "—");  // other bits are ignored
    EXPECT_EQ(controlType(Value(0x88)), "изтегляне от карта, проверка на калибрирането");
    EXPECT_EQ(controlType(Value(double(0xC0))), "изтегляне от карта, изтегляне от ТУ");
    EXPECT_EQ(controlType(Value(0xF8)),
              "изтегляне от карта, изтегляне от ТУ, разпечатка, дисплей, проверка на калибрирането");

    EXPECT_EQ(cardSlotsStatus(Value()), "");
    EXPECT_EQ(cardSlotsStatus(Value(0)), "Шофьор: няма карта; Помощник: няма карта");
    EXPECT_EQ(cardSlotsStatus(Value(0x21)), "Шофьор: сервизна; Помощник: шофьорска");
    // Each half of the byte describes one slot. 0 means no card, and kinds without a name, here 5
    // and 7, are written as "?".
    EXPECT_EQ(cardSlotsStatus(Value(0x57)), "Шофьор: ?; Помощник: ?");
    EXPECT_EQ(cardSlotsStatus(Value(double(0x43))), "Шофьор: фирмена; Помощник: контролна");
}
