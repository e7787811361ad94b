/*
 * Reads the size and margin of a CSS page rule into a paper setup in millimetres. readPageRule
 * splits both texts into lower-case words and tries each as a length or, for the size, as a
 * keyword or paper name. The size must be understood in full or the call fails, while an
 * unreadable margin is just left out. The setup is built in a local, so out is unchanged on
 * failure.
 */
#include "page_setup.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace kvhost {

namespace {

std::vector<std::string> words(std::string_view s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += char(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// A CSS length in millimetres; false for anything else.
bool lengthMm(const std::string& w, double& mm) {
    const char* s = w.c_str();
    char* end = nullptr;
    double v = std::strtod(s, &end);
    if (end == s || v < 0) return false;
    // What strtod left over is the unit: "72pt" gives 72 * 25.4 / 72 = 25.4. A number without a
    // unit passes only when it is 0.
    std::string unit(end);
    if (unit == "mm") mm = v;
    else if (unit == "cm") mm = v * 10;
    else if (unit == "in") mm = v * 25.4;
    else if (unit == "pt") mm = v * 25.4 / 72;
    else if (unit == "px") mm = v * 25.4 / 96;
    else if (unit.empty() && v == 0) mm = 0;
    else return false;
    return true;
}

struct Named {
    const char* css;  // as a page rule writes it, in lower case
    const char* name;
    double w, h;
};
constexpr Named kPapers[] = {{"a3", "A3", 297, 420},
                             {"a4", "A4", 210, 297},
                             {"a5", "A5", 148, 210},
                             {"letter", "letter", 215.9, 279.4},
                             {"legal", "legal", 215.9, 355.6}};

}  // namespace

bool readPageRule(std::string_view size, std::string_view margin, PaperSetup& out) {
    PaperSetup p;
    std::vector<double> lengths;
    bool known = false;
    for (const std::string& w : words(size)) {
        if (w == "landscape") {
            p.landscape = true;
            continue;
        }
        if (w == "portrait") continue;
        double mm;
        if (lengthMm(w, mm)) {
            lengths.push_back(mm);
            continue;
        }
        bool found = false;
        for (const Named& n : kPapers) {
            if (w == n.css) {
                p.name = n.name;
                p.widthMm = n.w;
                p.heightMm = n.h;
                found = known = true;
            }
        }
        if (!found) return false;
    }
    if (!lengths.empty()) {
        // A paper name and lengths exclude each other. One length means a square, so "57mm" is 57
        // by 57 and "57mm 200mm" is 57 by 200.
        if (known || lengths.size() > 2 || lengths[0] <= 0) return false;
        p.widthMm = lengths[0];
        p.heightMm = lengths.size() == 2 ? lengths[1] : lengths[0];
        if (p.heightMm <= 0) return false;
        known = true;
    }
    if (!known) return false;
    // Done last, since "landscape" may stand before or after the size. A4 becomes 297 by 210; a
    // size already wider than high stays.
    if (p.landscape && p.widthMm < p.heightMm) std::swap(p.widthMm, p.heightMm);

    std::vector<double> m;
    for (const std::string& w : words(margin)) {
        double mm;
        // One word that is no length, such as "auto", drops the whole margin but not the paper.
        if (!lengthMm(w, mm)) {
            m.clear();
            break;
        }
        m.push_back(mm);
    }
    // "10mm 5mm" gives 10 at top and bottom and 5 at the sides.
    if (!m.empty() && m.size() <= 4) {
        // CSS order: top, right, bottom, left, the missing ones copied across.
        double top = m[0], right = m.size() > 1 ? m[1] : top, bottom = m.size() > 2 ? m[2] : top,
               left = m.size() > 3 ? m[3] : right;
        p.marginMm[0] = top;
        p.marginMm[1] = right;
        p.marginMm[2] = bottom;
        p.marginMm[3] = left;
        p.hasMargin = true;
    }
    out = p;
    return true;
}

}  // namespace kvhost
