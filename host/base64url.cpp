/*
 * Converts between bytes and unpadded URL-safe base64, shifting bits into an accumulator and
 * taking them out in groups of 8 or 6.
 */
#include "base64url.h"

namespace kvhost {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

bool decodeBase64Url(std::string_view in, std::string& out) {
    // A single leftover character carries 6 bits, too few for a byte.
    if (in.size() % 4 == 1) return false;
    std::string r;
    r.reserve(in.size() * 3 / 4);
    unsigned acc = 0;
    int bits = 0;
    for (char c : in) {
        int v = sextet(c);
        if (v < 0) return false;
        acc = (acc << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            r += char((acc >> bits) & 0xFF);
        }
    }
    // Reached only on success, so a refused input leaves out unchanged.
    out = std::move(r);
    return true;
}

std::string encodeBase64Url(std::string_view in) {
    std::string r;
    r.reserve((in.size() * 4 + 2) / 3);
    unsigned acc = 0;
    int bits = 0;
    for (unsigned char c : in) {
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            r += kAlphabet[(acc >> bits) & 63];
        }
    }
    // Fills the last group with zero bits: the byte 0x41 leaves 01, which becomes 010000, or Q,
    // giving QQ.
    if (bits > 0) r += kAlphabet[(acc << (6 - bits)) & 63];
    return r;
}

}  // namespace kvhost
