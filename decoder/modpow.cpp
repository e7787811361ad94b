#include "decoder/modpow.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace ddd::crypto {

namespace {

__extension__ typedef unsigned __int128 u128;
using Limbs = std::vector<uint64_t>;  // little-endian 64-bit words

Limbs fromBytes(const uint8_t* p, size_t n, size_t words) {
    Limbs out(words, 0);
    for (size_t i = 0; i < n; ++i) {
        const size_t bit = (n - 1 - i) * 8;
        if (bit / 64 < words) out[bit / 64] |= uint64_t(p[i]) << (bit % 64);
    }
    return out;
}

// a >= b, both of the same length.
bool notBelow(const uint64_t* a, const uint64_t* b, size_t k) {
    for (size_t i = k; i-- > 0;)
        if (a[i] != b[i]) return a[i] > b[i];
    return true;
}

void subtract(uint64_t* a, const uint64_t* b, size_t k) {
    uint64_t borrow = 0;
    for (size_t i = 0; i < k; ++i) {
        const u128 d = u128(a[i]) - b[i] - borrow;
        a[i] = uint64_t(d);
        borrow = uint64_t(d >> 64) & 1;
    }
}

// The constants of Montgomery arithmetic modulo an odd n, shared by the
// threads that check signatures under the same key.
struct Context {
    Limbs n;
    size_t k = 0;
    uint64_t nPrime = 0;  // -n^-1 mod 2^64
    Limbs r2;             // R^2 mod n, R = 2^(64k)
};

// out = a * b / R mod n for n of k words; out may be a or b; t has k + 2
// words. K is k when it is known at compile time (the 1024-bit keys of the
// first generation, every RSA key a download holds), 0 otherwise. The inner
// loops are unrolled in part only: unrolled completely, sixteen words no
// longer fit the registers and the product runs three times slower.
template <size_t K>
void mulWords(const uint64_t* n, uint64_t nPrime, size_t kRuntime, const uint64_t* a, const uint64_t* b,
              uint64_t* out, uint64_t* t) {
    const size_t k = K ? K : kRuntime;
    std::memset(t, 0, (k + 2) * sizeof *t);
#pragma GCC unroll 1
    for (size_t i = 0; i < k; ++i) {
        uint64_t carry = 0;
        const uint64_t bi = b[i];
#pragma GCC unroll 8
        for (size_t j = 0; j < k; ++j) {
            const u128 s = u128(a[j]) * bi + t[j] + carry;
            t[j] = uint64_t(s);
            carry = uint64_t(s >> 64);
        }
        u128 s = u128(t[k]) + carry;
        t[k] = uint64_t(s);
        t[k + 1] = uint64_t(s >> 64);
        const uint64_t m = t[0] * nPrime;
        s = u128(m) * n[0] + t[0];
        carry = uint64_t(s >> 64);
#pragma GCC unroll 8
        for (size_t j = 1; j < k; ++j) {
            s = u128(m) * n[j] + t[j] + carry;
            t[j - 1] = uint64_t(s);
            carry = uint64_t(s >> 64);
        }
        s = u128(t[k]) + carry;
        t[k - 1] = uint64_t(s);
        t[k] = t[k + 1] + uint64_t(s >> 64);
    }
    if (t[k] || notBelow(t, n, k)) subtract(t, n, k);
    std::memcpy(out, t, k * sizeof *t);
}

constexpr size_t kFixedWords = 16;

void mul(const Context& c, const uint64_t* a, const uint64_t* b, uint64_t* out, uint64_t* scratch) {
    if (c.k == kFixedWords)
        mulWords<kFixedWords>(c.n.data(), c.nPrime, c.k, a, b, out, scratch);
    else
        mulWords<0>(c.n.data(), c.nPrime, c.k, a, b, out, scratch);
}

Context makeContext(const Limbs& n) {
    Context c;
    c.n = n;
    c.k = n.size();
    // -n^-1 mod 2^64 by Newton's iteration (n is odd): each step doubles the good bits.
    uint64_t inv = 1;
    for (int i = 0; i < 6; ++i) inv *= 2 - n[0] * inv;
    c.nPrime = uint64_t(0) - inv;
    // With n's top word in use, 2^(64(k-1)) is below n: doubled 64 + k times
    // it is 2^k·R, and squared six times in Montgomery form (a·a/R) it becomes
    // 2^(64k)·R = R^2. Otherwise 1 is doubled 128k times.
    const size_t k = c.k;
    const bool topUsed = n[k - 1] != 0;
    Limbs r(k, 0), scratch(k + 2);
    r[topUsed ? k - 1 : 0] = 1;
    const size_t doublings = topUsed ? 64 + k : 128 * k;
    for (size_t i = 0; i < doublings; ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < k; ++j) {
            const uint64_t top = r[j] >> 63;
            r[j] = (r[j] << 1) | carry;
            carry = top;
        }
        if (carry || notBelow(r.data(), n.data(), k)) subtract(r.data(), n.data(), k);
    }
    if (topUsed)
        for (int i = 0; i < 6; ++i) mul(c, r.data(), r.data(), r.data(), scratch.data());
    c.r2 = r;
    return c;
}

// The contexts of the last few moduli: a download's signatures are all
// checked under the same few keys.
std::shared_ptr<const Context> contextFor(const Limbs& n) {
    constexpr size_t kKept = 4;
    static std::mutex lock;
    static std::vector<std::shared_ptr<const Context>> kept;
    static size_t next = 0;
    {
        const std::lock_guard<std::mutex> hold(lock);
        for (const auto& c : kept)
            if (c->n == n) return c;
    }
    auto made = std::make_shared<const Context>(makeContext(n));
    const std::lock_guard<std::mutex> hold(lock);
    if (kept.size() < kKept) {
        kept.push_back(made);
    } else {
        kept[next] = made;
        next = (next + 1) % kKept;
    }
    return made;
}

}  // namespace

std::optional<std::vector<uint8_t>> modPow(const std::vector<uint8_t>& modulus, const std::vector<uint8_t>& exponent,
                                           const uint8_t* base, size_t size) {
    if (modulus.empty() || (modulus.back() & 1) == 0) return std::nullopt;
    const size_t words = (modulus.size() + 7) / 8;
    const Limbs n = fromBytes(modulus.data(), modulus.size(), words);
    const Limbs x = fromBytes(base, size, words);
    for (size_t i = words * 8; i < size; ++i)
        if (base[size - 1 - i]) return std::nullopt;  // wider than the modulus
    if (notBelow(x.data(), n.data(), words)) return std::nullopt;
    const std::shared_ptr<const Context> ctx = contextFor(n);
    Limbs xm(words), r(words), one(words, 0), scratch(words + 2);
    mul(*ctx, x.data(), ctx->r2.data(), xm.data(), scratch.data());
    one[0] = 1;
    // From the exponent's first set bit on (before it, r would be one, and
    // at it x): square, and multiply where a bit is set.
    bool started = false;
    for (uint8_t byte : exponent)
        for (int bit = 7; bit >= 0; --bit) {
            if (started) mul(*ctx, r.data(), r.data(), r.data(), scratch.data());
            if ((byte >> bit) & 1) {
                if (started)
                    mul(*ctx, r.data(), xm.data(), r.data(), scratch.data());
                else
                    r = xm;
                started = true;
            }
        }
    if (!started) mul(*ctx, one.data(), ctx->r2.data(), r.data(), scratch.data());  // x^0: one
    mul(*ctx, r.data(), one.data(), r.data(), scratch.data());  // out of Montgomery form
    std::vector<uint8_t> out(modulus.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const size_t bit = (out.size() - 1 - i) * 8;
        out[i] = uint8_t(r[bit / 64] >> (bit % 64));
    }
    return out;
}

}  // namespace ddd::crypto
