// The menu description the page sends and the paper of a printout: how
// they are read for the native window.
#include <gtest/gtest.h>

#include "host/menu_model.h"
#include "host/page_setup.h"

using namespace kvhost;

namespace {

// Command numbers and ids of a menu, depth first.
std::string commands(const std::vector<MenuEntry>& menu) {
    std::string out;
    for (const MenuEntry& e : menu) {
        // A zero command marks an entry that cannot be chosen, so it leaves no trace in the text.
        // An entry with an empty id still shows, as in "1004= ".
        if (e.command) out += std::to_string(e.command) + "=" + e.id + " ";
        // Children follow their parent at once, so the text lists the entries in the order in
        // which a depth-first walk meets them.
        out += commands(e.items);
    }
    return out;
}

}  // namespace

// The description is a raw string, so the \t inside it reaches the parser as a JSON escape and not
// as a tab.
TEST(MenuDescription, CommandsAreNumberedDepthFirstFrom1000) {
    std::vector<MenuEntry> menu;
    std::string err;
    ASSERT_TRUE(parseMenu(R"([
        {"label": "&Файл", "items": [{"id": "open", "label": "Отвори\tCtrl+O"}, {"sep": true},
                                     {"label": "Експорт", "disabled": true, "items": [{"id": "csv", "label": "CSV"}]},
                                     {"id": "exit", "label": "Изход"}]},
        {"label": "&Изглед", "items": [{"id": "zoom0", "label": "100%", "checked": true}, {"id": "", "label": "x", "items": []}]}
    ])", menu, err))
        << err;
    // Numbers go only to entries that can be chosen: open takes 1000, the separator none, csv
    // inside the disabled submenu 1001, then exit 1002. The last entry has an empty items list,
    // which does not make it a submenu, so it gets 1004 in spite of its empty id.
    EXPECT_EQ(commands(menu), "1000=open 1001=csv 1002=exit 1003=zoom0 1004= ");
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].command, 0) << "an entry with a submenu is no command";
    EXPECT_TRUE(menu[0].items[1].sep);
    EXPECT_EQ(menu[0].items[1].command, 0) << "nor is a separator";
    EXPECT_TRUE(menu[0].items[2].disabled);
    EXPECT_TRUE(menu[1].items[0].checked);
    // Entry 1002 lies one level down, so the search must descend into submenus. The assertion
    // stops the test before a null result is dereferenced below.
    ASSERT_NE(findCommand(menu, 1002), nullptr);
    EXPECT_EQ(findCommand(menu, 1002)->id, "exit");
    EXPECT_EQ(findCommand(menu, 999), nullptr);
    // Submenu parents and separators carry 0 themselves, so a plain comparison would find one of
    // them; 0 must match nothing.
    EXPECT_EQ(findCommand(menu, 0), nullptr);

    // A new description starts at 1000 again.
    std::vector<MenuEntry> next;
    // Numbers are therefore unique within one description only, and a number kept from an earlier
    // menu may mean another entry.
    ASSERT_TRUE(parseMenu(R"([{"label": "A", "items": [{"id": "about", "label": "За"}]}])", next, err));
    EXPECT_EQ(commands(next), "1000=about ");
}

TEST(MenuDescription, MalformedTextsAreRefusedAndLeaveTheMenu) {
    // Each error is a fragment to be found in the message. The cut-off text asks only for "at ",
    // which leaves the exact position open.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "at 0"},
        {"[{\"label\": ", "at "},
        {"{\"label\": \"x\"}", "menu description is not a list"},
        {"[1]", "menu entry is not an object"},
        {"[{\"items\": [\"x\"]}]", "menu entry is not an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The menu starts with one labelled entry, so a parser that cleared or partly filled it
        // before failing would be noticed.
        std::vector<MenuEntry> menu(1);
        menu[0].label = "kept";
        std::string err;
        EXPECT_FALSE(parseMenu(c.text, menu, err));
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
        ASSERT_EQ(menu.size(), 1u);
        EXPECT_EQ(menu[0].label, "kept");
    }
    // Fields of another kind count as absent.
    std::vector<MenuEntry> menu;
    std::string err;
    // The number and the null read as empty texts, "yes" does not disable, and an object under
    // items makes no submenu, so the entry still becomes command 1000.
    ASSERT_TRUE(parseMenu(R"([{"id": 5, "label": null, "disabled": "yes", "items": {}}])", menu, err)) << err;
    EXPECT_EQ(menu[0].id, "");
    EXPECT_FALSE(menu[0].disabled);
    EXPECT_EQ(menu[0].command, 1000);
}

TEST(MenuDescription, LabelsAccessKeysAndShortcuts) {
    EXPECT_EQ(splitLabel("Печат…\tCtrl+P").text, "Печат…");
    EXPECT_EQ(splitLabel("Печат…\tCtrl+P").shortcut, "Ctrl+P");
    EXPECT_EQ(splitLabel("Изход").shortcut, "");

    // A single & becomes the underscore that marks the access key, && becomes a literal &, and an
    // underscore already in the label is doubled so that it is not taken for a mark. An & with
    // nothing after it stays.
    const struct {
        const char* in;
        const char* out;
    } mnemonics[] = {
        {"&Файл", "_Файл"}, {"Затвори", "Затвори"}, {"A && B", "A & B"}, {"snake_case", "snake__case"}, {"end&", "end&"},
    };
    for (const auto& m : mnemonics) EXPECT_EQ(underscoreMnemonic(m.in), m.out) << m.in;

    // The plus sign both joins the parts and can be the key itself: "Ctrl++" is Ctrl with "+", and
    // a lone "+" is a key without modifiers.
    const struct {
        const char* text;
        bool ctrl, alt, shift;
        const char* key;
    } shortcuts[] = {
        {"Ctrl+O", true, false, false, "O"},  {"Ctrl++", true, false, false, "+"}, {"Ctrl+-", true, false, false, "-"},
        {"Ctrl+0", true, false, false, "0"},  {"Alt+F4", false, true, false, "F4"}, {"Ctrl+Shift+S", true, false, true, "S"},
        {"F1", false, false, false, "F1"},    {"+", false, false, false, "+"},
    };
    for (const auto& s : shortcuts) {
        Shortcut sc = parseShortcut(s.text);
        EXPECT_EQ(sc.ctrl, s.ctrl) << s.text;
        EXPECT_EQ(sc.alt, s.alt) << s.text;
        EXPECT_EQ(sc.shift, s.shift) << s.text;
        EXPECT_EQ(sc.key, s.key) << s.text;
    }
}

TEST(PrintPaper, ThePageRuleOfTheReportsAndTheStrip) {
    // Margins fill in as in CSS: "12mm 12mm 14mm" leaves out the left one, which copies the right,
    // and "1in 0" gives 25.4 mm above and below and none at the sides. A single length makes a
    // square sheet, and landscape swaps 210 by 297 into 297 by 210.
    const struct {
        const char* size;
        const char* margin;
        bool ok;
        const char* name;
        double w, h;
        double top, right, bottom, left;
        bool landscape;
    } cases[] = {
        {"A4", "12mm 12mm 14mm", true, "A4", 210, 297, 12, 12, 14, 12, false},
        {"57mm 120mm", "2mm", true, "", 57, 120, 2, 2, 2, 2, false},
        {"a4 landscape", "", true, "A4", 297, 210, 0, 0, 0, 0, true},
        {"10cm", "1in 0", true, "", 100, 100, 25.4, 0, 25.4, 0, false},
        {"letter", "15mm 14mm 16mm", true, "letter", 215.9, 279.4, 15, 14, 16, 14, false},
        {"auto", "", false, "", 0, 0, 0, 0, 0, 0, false},
        {"", "", false, "", 0, 0, 0, 0, 0, 0, false},
        {"A4 57mm", "", false, "", 0, 0, 0, 0, 0, 0, false},
        {"0mm 10mm", "", false, "", 0, 0, 0, 0, 0, 0, false},
        {"57mm 120mm 3mm", "", false, "", 0, 0, 0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " / " + c.margin);
        PaperSetup p;
        ASSERT_EQ(readPageRule(c.size, c.margin, p), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(p.name, c.name);
        EXPECT_NEAR(p.widthMm, c.w, 0.01);
        EXPECT_NEAR(p.heightMm, c.h, 0.01);
        EXPECT_EQ(p.landscape, c.landscape);
        // An absent margin and a margin of zero both give zeros in marginMm, so hasMargin is what
        // tells them apart.
        EXPECT_EQ(p.hasMargin, c.margin[0] != 0);
        EXPECT_NEAR(p.marginMm[0], c.top, 0.01);
        EXPECT_NEAR(p.marginMm[1], c.right, 0.01);
        EXPECT_NEAR(p.marginMm[2], c.bottom, 0.01);
        EXPECT_NEAR(p.marginMm[3], c.left, 0.01);
    }
}
