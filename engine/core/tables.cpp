/*
 * Turns numeric codes into display text. Each table is a function-local static, built and sorted
 * on its first call and then shared read-only, and find searches it by bisection. The three
 * functions at the end cover codes that a plain lookup cannot: eventName falls back from an exact
 * code to its group, controlType reads a bit mask, and cardSlotsStatus splits a byte into two
 * halves. All three give an empty text for null, and read other values that are not integral as
 * code 0.
 */
#include "tables.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/numbers.h"

namespace kv {

// Sorting lets the entries be listed in any order, which find depends on. Codes must be unique
// within a table: the sort is not stable, so which of two equal codes find would return is not
// fixed.
CodeTable::CodeTable(std::initializer_list<Entry> entries) : entries_(entries) {
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
}

// The pointer refers into the table itself and stays valid as long as the table does, which for
// the static tables below is until the program ends.
const std::string_view* CodeTable::find(int64_t code) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), code,
                               [](const Entry& e, int64_t c) { return e.first < c; });
    // lower_bound gives the first entry not below the code, so a gap must be told from a hit. In
    // loadTypeTable code 0 lands on entry 1 and fails the comparison, while code 4 lands on the
    // end.
    if (it == entries_.end() || it->first != code) return nullptr;
    return &it->second;
}

const CodeTable& nationTable() {
    static const CodeTable t{
        {0x00, "—"},   {0x01, "A"},   {0x02, "AL"},  {0x03, "AND"}, {0x04, "ARM"}, {0x05, "AZ"},
        {0x06, "B"},   {0x07, "BG"},  {0x08, "BIH"}, {0x09, "BY"},  {0x0A, "CH"},  {0x0B, "CY"},
        {0x0C, "CZ"},  {0x0D, "D"},   {0x0E, "DK"},  {0x0F, "E"},   {0x10, "EST"}, {0x11, "F"},
        {0x12, "FIN"}, {0x13, "FL"},  {0x14, "FO"},  {0x15, "UK"},  {0x16, "GE"},  {0x17, "GR"},
        {0x18, "H"},   {0x19, "HR"},  {0x1A, "I"},   {0x1B, "IRL"}, {0x1C, "IS"},  {0x1D, "KZ"},
        {0x1E, "L"},   {0x1F, "LT"},  {0x20, "LV"},  {0x21, "M"},   {0x22, "MC"},  {0x23, "MD"},
        {0x24, "MK"},  {0x25, "N"},   {0x26, "NL"},  {0x27, "P"},   {0x28, "PL"},  {0x29, "RO"},
        {0x2A, "RSM"}, {0x2B, "RUS"}, {0x2C, "S"},   {0x2D, "SK"},  {0x2E, "SLO"}, {0x2F, "TM"},
        {0x30, "TR"},  {0x31, "UA"},  {0x32, "V"},   {0x33, "YU"},  {0x34, "MNE"}, {0x35, "SRB"},
        {0x36, "UZ"},  {0x37, "TJ"},  {0xFD, "EC"},  {0xFE, "EUR"}, {0xFF, "WLD"},
    };
    return t;
}

// The entries 0x00, 0x10, 0x20, 0x30 and 0x40 also serve as group names: eventName uses them for
// unlisted codes of the same group, so changing their text changes those results too.
const CodeTable& eventTypeTable() {
    static const CodeTable t{
        {0x00, "Събитие без допълнителни подробности"},
        {0x01, "Поставяне на невалидна карта"},
        {0x02, "Конфликт на карти"},
        {0x03, "Застъпване на време"},
        {0x04, "Управление без подходяща карта"},
        {0x05, "Поставяне на карта по време на управление"},
        {0x06, "Последната сесия на картата не е затворена правилно"},
        {0x07, "Превишаване на скоростта"},
        {0x08, "Прекъсване на електрозахранването"},
        {0x09, "Грешка в данните за движение"},
        {0x0A, "Конфликт в движението на превозното средство"},
        {0x0B, "Конфликт на времето (GNSS / вътрешен часовник)"},
        {0x0C, "Комуникационна грешка с модула за дистанционна връзка"},
        {0x0D, "Липса на позиция от GNSS"},
        {0x0E, "Комуникационна грешка с външния GNSS"},
        {0x10, "Опит за нарушаване на сигурността (ТУ)"},
        {0x11, "Неуспешна автентикация на датчика за движение"},
        {0x12, "Неуспешна автентикация на тахографската карта"},
        {0x13, "Неразрешена смяна на датчика за движение"},
        {0x14, "Грешка в целостта на въведените от картата данни"},
        {0x15, "Грешка в целостта на съхранените потребителски данни"},
        {0x16, "Грешка при вътрешен пренос на данни"},
        {0x17, "Неразрешено отваряне на корпуса"},
        {0x18, "Хардуерна манипулация"},
        {0x19, "Открита манипулация на GNSS"},
        {0x1A, "Неуспешна автентикация на външния GNSS"},
        {0x1B, "Изтекъл сертификат на външния GNSS"},
        {0x20, "Опит за нарушаване на сигурността (датчик)"},
        {0x21, "Датчик: неуспешна автентикация"},
        {0x22, "Датчик: грешка в целостта на данните"},
        {0x23, "Датчик: грешка при вътрешен пренос на данни"},
        {0x24, "Датчик: неразрешено отваряне на корпуса"},
        {0x25, "Датчик: хардуерна манипулация"},
        {0x30, "Неизправност на записващото оборудване"},
        {0x31, "Вътрешна неизправност на ТУ"},
        {0x32, "Неизправност на принтера"},
        {0x33, "Неизправност на дисплея"},
        {0x34, "Неизправност при изтегляне на данни"},
        {0x35, "Неизправност на датчика"},
        {0x36, "Неизправност на вътрешния GNSS приемник"},
        {0x37, "Неизправност на външния GNSS"},
        {0x38, "Неизправност на модула за дистанционна връзка"},
        {0x39, "Неизправност на ITS интерфейса"},
        {0x40, "Неизправност на картата"},
    };
    return t;
}

const CodeTable& eventPurposeTable() {
    static const CodeTable t{
        {0, "Едно от 10-те най-скорошни събития"},
        {1, "Най-дългото събитие за един от последните 10 дни"},
        {2, "Едно от 5-те най-дълги събития за последните 365 дни"},
        {3, "Последното събитие за един от последните 10 дни"},
        {4, "Най-сериозното събитие за един от последните 10 дни"},
        {5, "Едно от 5-те най-сериозни събития за последните 365 дни"},
        {6, "Първото събитие след последното калибриране"},
        {7, "Активно / текущо събитие"},
    };
    return t;
}

const CodeTable& equipmentTypeTable() {
    static const CodeTable t{
        {0, "—"},
        {1, "Шофьорска карта"},
        {2, "Сервизна карта"},
        {3, "Контролна карта"},
        {4, "Фирмена карта"},
        {5, "Производствена карта"},
        {6, "Бордово устройство"},
        {7, "Датчик за движение"},
        {8, "GNSS модул"},
        {9, "Модул за дист. връзка"},
        {10, "ITS интерфейс"},
        {11, "Табела"},
        {12, "M1N1 адаптер"},
    };
    return t;
}

const CodeTable& entryTypeTable() {
    static const CodeTable t{
        {0, "Начало (време на поставяне на картата)"},
        {1, "Край (време на изваждане на картата)"},
        {2, "Начало (ръчно въведено време)"},
        {3, "Край (ръчно въведено време)"},
        {4, "Начало (време, прието от ТУ)"},
        {5, "Край (време, прието от ТУ)"},
        {6, "Начало (GNSS)"},
        {7, "Край (GNSS)"},
    };
    return t;
}

const CodeTable& calibrationPurposeTable() {
    static const CodeTable t{
        {0, "Резервирано"},
        {1, "Активиране"},
        {2, "Първоначално инсталиране"},
        {3, "Инсталиране"},
        {4, "Периодична проверка"},
        {5, "Въвеждане на рег. номер от фирма"},
        {6, "Въвеждане на време без калибриране"},
    };
    return t;
}

const CodeTable& specificConditionTable() {
    static const CodeTable t{
        {0, "—"},
        {1, "Извън обхват — начало"},
        {2, "Извън обхват — край"},
        {3, "Ферибот/влак — начало"},
        {4, "Ферибот/влак — край"},
    };
    return t;
}

const CodeTable& loadTypeTable() {
    static const CodeTable t{
        {1, "Товарене"},
        {2, "Разтоварване"},
        {3, "Товарене/разтоварване"},
    };
    return t;
}

namespace {

// At least two digits, so 5 gives 05. A negative code prints as its 64-bit two's complement, 16
// digits, which still fits the buffer.
std::string hex2(int64_t code) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02llX", static_cast<unsigned long long>(code));
    return buf;
}

std::string_view cardSlotName(int64_t code) {
    switch (code) {
        case 0: return "няма карта";
        case 1: return "шофьорска";
        case 2: return "сервизна";
        case 3: return "контролна";
        case 4: return "фирмена";
        default: return "?";
    }
}

}  // namespace

std::string eventName(const Value& v) {
    if (v.isNull()) return "";
    int64_t code = toInt(v).value_or(0);
    // The exact entry comes first, so a listed code never gets its group's name.
    if (const std::string_view* t = eventTypeTable().find(code)) return std::string(*t);
    // This test must precede the group fallback, whose mask drops the higher bits: 0x110 would
    // otherwise become 0x10 and take that group's name.
    if (code > 127) return "Специфично за производителя (0x" + hex2(code) + ")";
    // Clearing the low four bits gives the group: 0x2A is not listed and takes the text of 0x20,
    // while 0x50 has no group entry and falls through to the bare code. Negative codes are kept
    // out because masking could turn them into a listed group, as -224 would become 0x20.
    if (code >= 0)
        if (const std::string_view* t = eventTypeTable().find(code & 0xF0)) return std::string(*t);
    return "Код 0x" + hex2(code);
}

std::string controlType(const Value& v) {
    if (v.isNull()) return "";
    int64_t code = toInt(v).value_or(0);
    // The order here is the order of the texts in the result, from the highest bit down.
    static const std::pair<int64_t, std::string_view> bits[] = {
        {0x80, "изтегляне от карта"},
        {0x40, "изтегляне от ТУ"},
        {0x20, "разпечатка"},
        {0x10, "дисплей"},
        {0x08, "проверка на калибрирането"},
    };
    std::string out;
    for (const auto& [bit, text] : bits) {
        // Several bits may be set at once: 0xA0 gives the texts of 0x80 and 0x20, joined by a
        // comma.
        if (!(code & bit)) continue;
        if (!out.empty()) out += ", ";
        out += text;
    }
    // The low three bits have no text, so 0x07 gives the dash just as 0 does; only null gives an
    // empty text.
    return out.empty() ? "—" : out;
}

std::string cardSlotsStatus(const Value& v) {
    if (v.isNull()) return "";
    int64_t code = toInt(v).value_or(0);
    std::string out = "Шофьор: ";
    // The high four bits are the driver's slot and the low four the co-driver's: 0x21 gives name 2
    // for the driver and name 1 for the co-driver. The masks limit each half to 0..15, of which 5
    // and above show as a question mark.
    out += cardSlotName((code >> 4) & 0x0F);
    out += "; Помощник: ";
    out += cardSlotName(code & 0x0F);
    return out;
}

}  // namespace kv
