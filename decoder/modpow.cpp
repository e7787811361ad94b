#include "decoder/modpow.h"

namespace ddd::crypto {

namespace {

using Limbs = std::vector<uint32_t>;  // little-endian 32-bit words

Limbs fromBytes(const uint8_t* p, size_t n, size_t words) {
    Limbs out(words, 0);
    for (size_t i = 0; i < n; ++i) {
        const size_t bit = (n - 1 - i) * 8;
        if (bit / 32 < words) out[bit / 32] |= uint32_t(p[i]) << (bit % 32);
    }
    return out;
}

// a >= b, both of the same length.
bool notBelow(const Limbs& a, const Limbs& b) {
    for (size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) return a[i] > b[i];
    return true;
}

void subtract(Limbs& a, const Limbs& b) {
    uint64_t borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const uint64_t d = uint64_t(a[i]) - b[i] - borrow;
        a[i] = uint32_t(d);
        borrow = (d >> 63) & 1;
    }
}

class Montgomery {
public:
    explicit Montgomery(const Limbs& n) : n_(n), k_(n.size()) {
        // n' = -n^-1 mod 2^32 by Newton's iteration (n is odd).
        uint32_t inv = 1;
        for (int i = 0; i < 5; ++i) inv *= 2 - n[0] * inv;
        nPrime_ = uint32_t(0) - inv;
        // R^2 mod n, R = 2^(32k): 1 doubled 64k times, reduced as it goes.
        Limbs r(k_, 0);
        r[0] = 1;
        for (size_t i = 0; i < 64 * k_; ++i) {
            uint32_t carry = 0;
            for (size_t j = 0; j < k_; ++j) {
                const uint32_t top = r[j] >> 31;
                r[j] = (r[j] << 1) | carry;
                carry = top;
            }
            if (carry || notBelow(r, n_)) subtract(r, n_);
        }
        r2_ = r;
    }

    // a * b / R mod n.
    Limbs mul(const Limbs& a, const Limbs& b) const {
        std::vector<uint64_t> t(k_ + 2, 0);
        for (size_t i = 0; i < k_; ++i) {
            uint64_t c = 0;
            for (size_t j = 0; j < k_; ++j) {
                const uint64_t s = t[j] + uint64_t(a[j]) * b[i] + c;
                t[j] = uint32_t(s);
                c = s >> 32;
            }
            uint64_t s = t[k_] + c;
            t[k_] = uint32_t(s);
            t[k_ + 1] = s >> 32;
            const uint32_t m = uint32_t(t[0]) * nPrime_;
            s = t[0] + uint64_t(m) * n_[0];
            c = s >> 32;
            for (size_t j = 1; j < k_; ++j) {
                s = t[j] + uint64_t(m) * n_[j] + c;
                t[j - 1] = uint32_t(s);
                c = s >> 32;
            }
            s = t[k_] + c;
            t[k_ - 1] = uint32_t(s);
            t[k_] = t[k_ + 1] + (s >> 32);
        }
        Limbs out(k_);
        for (size_t j = 0; j < k_; ++j) out[j] = uint32_t(t[j]);
        if (t[k_] || notBelow(out, n_)) subtract(out, n_);
        return out;
    }

    Limbs toForm(const Limbs& x) const { return mul(x, r2_); }
    Limbs fromForm(const Limbs& x) const {
        Limbs one(k_, 0);
        one[0] = 1;
        return mul(x, one);
    }

private:
    Limbs n_;
    size_t k_;
    uint32_t nPrime_ = 0;
    Limbs r2_;
};

}  // namespace

std::optional<std::vector<uint8_t>> modPow(const std::vector<uint8_t>& modulus, const std::vector<uint8_t>& exponent,
                                           const uint8_t* base, size_t size) {
    if (modulus.empty() || (modulus.back() & 1) == 0) return std::nullopt;
    const size_t words = (modulus.size() + 3) / 4;
    const Limbs n = fromBytes(modulus.data(), modulus.size(), words);
    Limbs x = fromBytes(base, size, words);
    for (size_t i = words * 4; i < size; ++i)
        if (base[size - 1 - i]) return std::nullopt;  // wider than the modulus
    if (notBelow(x, n)) return std::nullopt;
    const Montgomery mont(n);
    const Limbs xm = mont.toForm(x);
    Limbs one(words, 0);
    one[0] = 1;
    Limbs r = mont.toForm(one);
    for (uint8_t byte : exponent)
        for (int bit = 7; bit >= 0; --bit) {
            r = mont.mul(r, r);
            if ((byte >> bit) & 1) r = mont.mul(r, xm);
        }
    r = mont.fromForm(r);
    std::vector<uint8_t> out(modulus.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const size_t bit = (out.size() - 1 - i) * 8;
        out[i] = uint8_t(r[bit / 32] >> (bit % 32));
    }
    return out;
}

}  // namespace ddd::crypto
