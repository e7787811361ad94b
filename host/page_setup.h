// The paper a printout asks for with its page rule ("size" and "margin"),
// read so the print dialog starts with it: A4 for the reports, 57 mm by the
// day's height for the strip.
#pragma once

#include <string>
#include <string_view>

namespace kvhost {

struct PaperSetup {
    std::string name;  // "A4", "A5", "A3", "letter", "legal"; empty for a size in lengths
    double widthMm = 0, heightMm = 0;
    bool landscape = false;
    double marginMm[4] = {0, 0, 0, 0};  // top, right, bottom, left
    bool hasMargin = false;
};

// False when size names no paper we know (then the dialog keeps its own).
bool readPageRule(std::string_view size, std::string_view margin, PaperSetup& out);

}  // namespace kvhost
