/*
 * Reads the arguments from left to right, with one or two dashes meaning the same, and stops at
 * the first that is not a flag. Help or the first error ends the parse with a message that
 * includes the usage text; flags read before it stay set. A repeated flag takes its last value.
 */
#include "flags.h"

#include <algorithm>

namespace kvhost {

namespace {

std::string usage(const std::string& program) {
    return "Usage of " + program +
           ":\n"
           "  -addr string\n"
           "    \tlisten address (default: random local port) (default \"127.0.0.1:0\")\n"
           "  -no-window\n"
           "    \tdo not open a window; print the URL\n";
}

bool parseBool(const std::string& v, bool& out) {
    // The comma operator stores the value and then returns true for "recognised". An unknown word
    // leaves out unchanged.
    if (v == "1" || v == "t" || v == "T" || v == "true" || v == "TRUE" || v == "True") return out = true, true;
    if (v == "0" || v == "f" || v == "F" || v == "false" || v == "FALSE" || v == "False") return out = false, true;
    return false;
}

// A port given in digits that no port can have (above 65535); such a
// number would otherwise be taken modulo 65536.
bool portOutOfRange(const std::string& addr) {
    size_t colon = addr.rfind(':');
    if (colon == std::string::npos || colon + 1 == addr.size()) return false;
    std::string port = addr.substr(colon + 1);
    if (port.find_first_not_of("0123456789") != std::string::npos) return false;
    // Strips leading zeros but keeps one digit: "00080" becomes "80" and "000" becomes "0". The
    // length test then comes before stoul, so a very long number cannot make it throw.
    port.erase(0, std::min(port.find_first_not_of('0'), port.size() - 1));
    return port.size() > 5 || std::stoul(port) > 65535;
}

}  // namespace

FlagsOutcome parseFlags(const std::vector<std::string>& args, const std::string& program, Flags& flags,
                        std::string& message) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" is not a flag and also ends them.
        if (a.size() < 2 || a[0] != '-') break;  // first non-flag ends the flags
        size_t dashes = a[1] == '-' ? 2 : 1;
        if (dashes == 2 && a.size() == 2) break;  // "--" ends the flags
        std::string body = a.substr(dashes);
        // Rejects three dashes and a missing name, as in "-=x".
        if (body.empty() || body[0] == '-' || body[0] == '=') {
            message = "bad flag syntax: " + a + "\n" + usage(program);
            return FlagsOutcome::Bad;
        }
        size_t eq = body.find('=');
        std::string name = body.substr(0, eq);
        bool hasValue = eq != std::string::npos;
        std::string value = hasValue ? body.substr(eq + 1) : "";
        if (name == "h" || name == "help") {
            message = usage(program);
            return FlagsOutcome::Help;
        }
        if (name == "addr") {
            // "-addr=" gives an empty value and does not take the next argument; only "-addr"
            // without "=" does, and ++i skips that argument.
            if (!hasValue) {
                if (i + 1 >= args.size()) {
                    message = "flag needs an argument: -addr\n" + usage(program);
                    return FlagsOutcome::Bad;
                }
                value = args[++i];
            }
            if (portOutOfRange(value)) {
                message =
                    "invalid value \"" + value + "\" for flag -addr: port out of range 0-65535\n" + usage(program);
                return FlagsOutcome::Bad;
            }
            flags.addr = value;
        } else if (name == "no-window") {
            // The value is read only after "=". In "-no-window false" the flag is set to true, and
            // "false" is a non-flag that ends parsing.
            bool b = true;
            if (hasValue && !parseBool(value, b)) {
                message = "invalid boolean value \"" + value + "\" for -no-window: parse error\n" + usage(program);
                return FlagsOutcome::Bad;
            }
            flags.noWindow = b;
        } else {
            message = "flag provided but not defined: -" + name + "\n" + usage(program);
            return FlagsOutcome::Bad;
        }
    }
    return FlagsOutcome::Run;
}

}  // namespace kvhost
