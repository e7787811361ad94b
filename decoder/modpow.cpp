#include "decoder/modpow.h"

#include <algorithm>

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

class Montgomery {
public:
    explicit Montgomery(const Limbs& n) : n_(n), k_(n.size()), t_(n.size() + 2) {
        // n' = -n^-1 mod 2^64 by Newton's iteration (n is odd).
        uint64_t inv = 1;
        for (int i = 0; i < 6; ++i) inv *= 2 - n[0] * inv;
        nPrime_ = uint64_t(0) - inv;
        // R^2 mod n, R = 2^(64k). With n's top word in use, 2^(64(k-1)) is below
        // n: doubled 64 + k times it is 2^k·R, and squared six times in
        // Montgomery form (a·a/R) it becomes 2^(64k)·R = R^2. Otherwise 1 is
        // doubled 128k times.
        const bool topUsed = n_[k_ - 1] != 0;
        Limbs r(k_, 0);
        r[topUsed ? k_ - 1 : 0] = 1;
        const size_t doublings = topUsed ? 64 + k_ : 128 * k_;
        for (size_t i = 0; i < doublings; ++i) {
            uint64_t carry = 0;
            for (size_t j = 0; j < k_; ++j) {
                const uint64_t top = r[j] >> 63;
                r[j] = (r[j] << 1) | carry;
                carry = top;
            }
            if (carry || notBelow(r.data(), n_.data(), k_)) subtract(r.data(), n_.data(), k_);
        }
        if (topUsed)
            for (int i = 0; i < 6; ++i) mul(r, r, r);
        r2_ = r;
    }

    const Limbs& modulus() const { return n_; }

    // out = a * b / R mod n; out may be a or b.
    void mul(const Limbs& a, const Limbs& b, Limbs& out) {
        uint64_t* t = t_.data();
        std::fill(t_.begin(), t_.end(), 0);
        for (size_t i = 0; i < k_; ++i) {
            uint64_t c = 0;
            for (size_t j = 0; j < k_; ++j) {
                const u128 s = u128(a[j]) * b[i] + t[j] + c;
                t[j] = uint64_t(s);
                c = uint64_t(s >> 64);
            }
            u128 s = u128(t[k_]) + c;
            t[k_] = uint64_t(s);
            t[k_ + 1] = uint64_t(s >> 64);
            const uint64_t m = t[0] * nPrime_;
            s = u128(m) * n_[0] + t[0];
            c = uint64_t(s >> 64);
            for (size_t j = 1; j < k_; ++j) {
                s = u128(m) * n_[j] + t[j] + c;
                t[j - 1] = uint64_t(s);
                c = uint64_t(s >> 64);
            }
            s = u128(t[k_]) + c;
            t[k_ - 1] = uint64_t(s);
            t[k_] = t[k_ + 1] + uint64_t(s >> 64);
        }
        out.assign(t, t + k_);
        if (t[k_] || notBelow(out.data(), n_.data(), k_)) subtract(out.data(), n_.data(), k_);
    }

    void toForm(const Limbs& x, Limbs& out) { mul(x, r2_, out); }
    void fromForm(const Limbs& x, Limbs& out) {
        Limbs one(k_, 0);
        one[0] = 1;
        mul(x, one, out);
    }

private:
    Limbs n_;
    size_t k_;
    uint64_t nPrime_ = 0;
    Limbs r2_, t_;
};

// The Montgomery constants of the last moduli used on this thread: a
// download's signatures are all checked under the same few keys.
Montgomery& contextFor(const Limbs& n) {
    constexpr size_t kKept = 4;
    thread_local std::vector<Montgomery> kept;
    thread_local size_t next = 0;
    for (Montgomery& m : kept)
        if (m.modulus() == n) return m;
    if (kept.size() < kKept) {
        kept.emplace_back(n);
        return kept.back();
    }
    Montgomery& slot = kept[next];
    next = (next + 1) % kKept;
    slot = Montgomery(n);
    return slot;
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
    Montgomery& mont = contextFor(n);
    Limbs xm, r, one(words, 0);
    mont.toForm(x, xm);
    one[0] = 1;
    mont.toForm(one, r);
    bool started = false;  // squaring one is a waste: skip the exponent's leading zeros
    for (uint8_t byte : exponent)
        for (int bit = 7; bit >= 0; --bit) {
            if (started) mont.mul(r, r, r);
            if ((byte >> bit) & 1) {
                mont.mul(r, xm, r);
                started = true;
            }
        }
    mont.fromForm(r, r);
    std::vector<uint8_t> out(modulus.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const size_t bit = (out.size() - 1 - i) * 8;
        out[i] = uint8_t(r[bit / 64] >> (bit % 64));
    }
    return out;
}

}  // namespace ddd::crypto
