// The command-line analysis written out: a table of the files for a person
// at a terminal, or one row (CSV) or object (JSON) per infringement for
// scripts and spreadsheets.
#pragma once

#include <functional>
#include <string>

#include "batch_run.h"

namespace kvhost {

// Translates a text of the program into the chosen language.
using Tr = std::function<std::string(const std::string&)>;

std::string tableText(const BatchRun& run, bool english, const Tr& tr);
// UTF-8 with a byte-order mark, ";" between fields, every field quoted,
// rows ended by CR LF: the form spreadsheets open with Cyrillic intact.
std::string csvText(const BatchRun& run, bool english, const Tr& tr);
std::string jsonText(const BatchRun& run, bool english, const Tr& tr);

// One CSV field: quoted, inner quotes doubled.
std::string csvField(const std::string& v);

}  // namespace kvhost
