#include "decoder/ecdsa.h"

#include <memory>
#include <mutex>


namespace ddd::crypto {

namespace {

__extension__ typedef unsigned __int128 u128;

// A number below 2^(64N), least significant word first.
template <int N>
struct Num {
    uint64_t w[N];
    uint64_t& operator[](int i) { return w[i]; }
    uint64_t operator[](int i) const { return w[i]; }
    const uint64_t* begin() const { return w; }
    const uint64_t* end() const { return w + N; }
    bool operator==(const Num& o) const {
        for (int i = 0; i < N; ++i)
            if (w[i] != o.w[i]) return false;
        return true;
    }
};

template <int N>
bool isZero(const Num<N>& a) {
    uint64_t x = 0;
    for (uint64_t w : a) x |= w;
    return x == 0;
}

// a < b.
template <int N>
bool below(const Num<N>& a, const Num<N>& b) {
    for (int i = N; i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i];
    return false;
}

// a -= b, returning the borrow.
template <int N>
uint64_t subtractInPlace(Num<N>& a, const Num<N>& b) {
    uint64_t borrow = 0;
    for (int i = 0; i < N; ++i) {
        const u128 d = u128(a[i]) - b[i] - borrow;
        a[i] = uint64_t(d);
        borrow = uint64_t(d >> 64) & 1;
    }
    return borrow;
}

// The big-endian bytes as a number; false when it does not fit in N words.
template <int N>
bool fromBytes(const uint8_t* p, size_t size, Num<N>& out) {
    out = Num<N>{};
    for (size_t i = 0; i < size; ++i) {
        const size_t bit = (size - 1 - i) * 8;
        if (bit / 64 >= size_t(N)) {
            if (p[i]) return false;
            continue;
        }
        out[bit / 64] |= uint64_t(p[i]) << (bit % 64);
    }
    return true;
}

template <int N>
Num<N> fromHex(const char* hex) {
    Num<N> out{};
    size_t len = 0;
    while (hex[len]) ++len;
    for (size_t i = 0; i < len; ++i) {
        const char c = hex[len - 1 - i];
        const uint64_t v = c <= '9' ? uint64_t(c - '0') : uint64_t(c - 'a' + 10);
        out[i / 16] |= v << (4 * (i % 16));
    }
    return out;
}

// Arithmetic modulo an odd m in Montgomery form (x·R mod m, R = 2^(64N)).
template <int N>
class Mont {
public:
    explicit Mont(const Num<N>& m) : m_(m) {
        // -m^-1 mod 2^64 by Newton's iteration: each step doubles the good bits.
        uint64_t inv = 1;
        for (int i = 0; i < 6; ++i) inv *= 2 - m[0] * inv;
        inv_ = uint64_t(0) - inv;
        // R^2 mod m: 1 doubled 128N times.
        Num<N> x{};
        x[0] = 1;
        for (int i = 0; i < 128 * N; ++i) x = add(x, x);
        r2_ = x;
        one_ = mul(Num<N>{1}, r2_);
    }

    const Num<N>& modulus() const { return m_; }
    const Num<N>& one() const { return one_; }

    Num<N> add(const Num<N>& a, const Num<N>& b) const {
        Num<N> s;
        uint64_t carry = 0;
        for (int i = 0; i < N; ++i) {
            const u128 t = u128(a[i]) + b[i] + carry;
            s[i] = uint64_t(t);
            carry = uint64_t(t >> 64);
        }
        if (carry || !below(s, m_)) subtractInPlace(s, m_);
        return s;
    }

    Num<N> sub(const Num<N>& a, const Num<N>& b) const {
        Num<N> d = a;
        if (subtractInPlace(d, b)) {
            uint64_t carry = 0;
            for (int i = 0; i < N; ++i) {
                const u128 t = u128(d[i]) + m_[i] + carry;
                d[i] = uint64_t(t);
                carry = uint64_t(t >> 64);
            }
        }
        return d;
    }

    // a·b/R mod m, for a and b below m. Kept out of line: inlined into the
    // point formulas it runs at half the speed (the registers spill).
    __attribute__((noinline)) Num<N> mul(const Num<N>& a, const Num<N>& b) const {
        uint64_t t[N + 2] = {};
        for (int i = 0; i < N; ++i) {
            uint64_t carry = 0;
#pragma GCC unroll 16
            for (int j = 0; j < N; ++j) {
                const u128 s = u128(a[j]) * b[i] + t[j] + carry;
                t[j] = uint64_t(s);
                carry = uint64_t(s >> 64);
            }
            u128 s = u128(t[N]) + carry;
            t[N] = uint64_t(s);
            t[N + 1] = uint64_t(s >> 64);
            const uint64_t q = t[0] * inv_;
            s = u128(q) * m_[0] + t[0];
            carry = uint64_t(s >> 64);
#pragma GCC unroll 16
            for (int j = 1; j < N; ++j) {
                s = u128(q) * m_[j] + t[j] + carry;
                t[j - 1] = uint64_t(s);
                carry = uint64_t(s >> 64);
            }
            s = u128(t[N]) + carry;
            t[N - 1] = uint64_t(s);
            t[N] = t[N + 1] + uint64_t(s >> 64);
        }
        Num<N> out;
        for (int j = 0; j < N; ++j) out[j] = t[j];
        if (t[N] || !below(out, m_)) subtractInPlace(out, m_);
        return out;
    }

    Num<N> toForm(const Num<N>& a) const { return mul(a, r2_); }
    Num<N> fromForm(const Num<N>& a) const { return mul(a, Num<N>{1}); }

    // base^e for base in Montgomery form, e plain.
    Num<N> pow(const Num<N>& base, const Num<N>& e) const {
        Num<N> r = one_;
        for (int i = 64 * N; i-- > 0;) {
            r = mul(r, r);
            if ((e[i / 64] >> (i % 64)) & 1) r = mul(r, base);
        }
        return r;
    }

    // a^-1 for a in Montgomery form and m prime (Fermat).
    Num<N> inverse(const Num<N>& a) const {
        Num<N> e = m_, two{2};
        subtractInPlace(e, two);
        return pow(a, e);
    }

private:
    Num<N> m_, r2_, one_;
    uint64_t inv_ = 0;
};

struct CurveHex {
    const char *p, *a, *b, *gx, *gy, *n;
    int orderBits;
};

// Domain parameters: FIPS 186-4 (NIST) and RFC 5639 (Brainpool).
const CurveHex kCurves[] = {
    {"ffffffff00000001000000000000000000000000ffffffffffffffffffffffff",
     "ffffffff00000001000000000000000000000000fffffffffffffffffffffffc",
     "5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b",
     "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296",
     "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5",
     "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551", 256},
    {"fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffeffffffff0000000000000000ffffffff",
     "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffeffffffff0000000000000000fffffffc",
     "b3312fa7e23ee7e4988e056be3f82d19181d9c6efe8141120314088f5013875ac656398d8a2ed19d2a85c8edd3ec2aef",
     "aa87ca22be8b05378eb1c71ef320ad746e1d3b628ba79b9859f741e082542a385502f25dbf55296c3a545e3872760ab7",
     "3617de4a96262c6f5d9e98bf9292dc29f8f41dbd289a147ce9da3113b5f0b8c00a60b1ce1d7e819d7a431d7c90ea0e5f",
     "ffffffffffffffffffffffffffffffffffffffffffffffffc7634d81f4372ddf581a0db248b0a77aecec196accc52973", 384},
    {"1fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
     "fffffffffffffffffffffffffff",
     "1fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
     "ffffffffffffffffffffffffffc",
     "51953eb9618e1c9a1f929a21a0b68540eea2da725b99b315f3b8b489918ef109e156193951ec7e937b1652c0bd3bb1bf073573df"
     "883d2c34f1ef451fd46b503f00",
     "c6858e06b70404e9cd9e3ecb662395b4429c648139053fb521f828af606b4d3dbaa14b5e77efe75928fe1dc127a2ffa8de3348b3"
     "c1856a429bf97e7e31c2e5bd66",
     "11839296a789a3bc0045c8a5fb42c7d1bd998f54449579b446817afbd17273e662c97ee72995ef42640c550b9013fad0761353c7"
     "086a272c24088be94769fd16650",
     "1fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffa51868783bf2f966b7fcc0148f709a5d03bb5c"
     "9b8899c47aebb6fb71e91386409", 521},
    {"a9fb57dba1eea9bc3e660a909d838d726e3bf623d52620282013481d1f6e5377",
     "7d5a0975fc2c3057eef67530417affe7fb8055c126dc5c6ce94a4b44f330b5d9",
     "26dc5c6ce94a4b44f330b5d9bbd77cbf958416295cf7e1ce6bccdc18ff8c07b6",
     "8bd2aeb9cb7e57cb2c4b482ffc81b7afb9de27e1e3bd23c23a4453bd9ace3262",
     "547ef835c3dac4fd97f8461a14611dc9c27745132ded8e545c1d54c72f046997",
     "a9fb57dba1eea9bc3e660a909d838d718c397aa3b561a6f7901e0e82974856a7", 256},
    {"8cb91e82a3386d280f5d6f7e50e641df152f7109ed5456b412b1da197fb71123acd3a729901d1a71874700133107ec53",
     "7bc382c63d8c150c3c72080ace05afa0c2bea28e4fb22787139165efba91f90f8aa5814a503ad4eb04a8c7dd22ce2826",
     "4a8c7dd22ce28268b39b55416f0447c2fb77de107dcd2a62e880ea53eeb62d57cb4390295dbc9943ab78696fa504c11",
     "1d1c64f068cf45ffa2a63a81b7c13f6b8847a3e77ef14fe3db7fcafe0cbd10e8e826e03436d646aaef87b2e247d4af1e",
     "8abe1d7520f9c2a45cb1eb8e95cfd55262b70b29feec5864e19c054ff99129280e4646217791811142820341263c5315",
     "8cb91e82a3386d280f5d6f7e50e641df152f7109ed5456b31f166e6cac0425a7cf3ab6af6b7fc3103b883202e9046565", 384},
    {"aadd9db8dbe9c48b3fd4e6ae33c9fc07cb308db3b3c9d20ed6639cca703308717d4d9b009bc66842aecda12ae6a380e62881ff2f"
     "2d82c68528aa6056583a48f3",
     "7830a3318b603b89e2327145ac234cc594cbdd8d3df91610a83441caea9863bc2ded5d5aa8253aa10a2ef1c98b9ac8b57f1117a7"
     "2bf2c7b9e7c1ac4d77fc94ca",
     "3df91610a83441caea9863bc2ded5d5aa8253aa10a2ef1c98b9ac8b57f1117a72bf2c7b9e7c1ac4d77fc94cadc083e67984050b7"
     "5ebae5dd2809bd638016f723",
     "81aee4bdd82ed9645a21322e9c4c6a9385ed9f70b5d916c1b43b62eef4d0098eff3b1f78e2d0d48d50d1687b93b97d5f7c6d5047"
     "406a5e688b352209bcb9f822",
     "7dde385d566332ecc0eabfa9cf7822fdf209f70024a57b1aa000c55b881f8111b2dcde494a5f485e5bca4bd88a2763aed1ca2b2f"
     "a8f0540678cd1e0f3ad80892",
     "aadd9db8dbe9c48b3fd4e6ae33c9fc07cb308db3b3c9d20ed6639cca70330870553e5c414ca92619418661197fac10471db1d381"
     "085ddaddb58796829ca90069", 512},
};

// A point in Jacobian coordinates (x = X/Z², y = Y/Z³), Montgomery form; Z = 0
// is the point at infinity.
template <int N>
struct Point {
    Num<N> x, y, z;
};

template <int N>
class Group {
public:
    explicit Group(const CurveHex& h)
        : fp(fromHex<N>(h.p)), fn(fromHex<N>(h.n)), orderBits(h.orderBits),
          a(fp.toForm(fromHex<N>(h.a))), b(fp.toForm(fromHex<N>(h.b))),
          g{fp.toForm(fromHex<N>(h.gx)), fp.toForm(fromHex<N>(h.gy)), fp.one()} {}

    const Mont<N> fp, fn;
    const int orderBits;
    const Num<N> a, b;
    const Point<N> g;

    bool onCurve(const Num<N>& x, const Num<N>& y) const {
        const Num<N> rhs = fp.add(fp.mul(fp.add(fp.mul(x, x), a), x), b);
        return fp.mul(y, y) == rhs;
    }

    Point<N> twice(const Point<N>& p) const {
        if (isZero(p.z)) return p;
        const Num<N> xx = fp.mul(p.x, p.x), yy = fp.mul(p.y, p.y), yyyy = fp.mul(yy, yy), zz = fp.mul(p.z, p.z);
        const Num<N> xyy = fp.add(p.x, yy);
        Num<N> s = fp.sub(fp.sub(fp.mul(xyy, xyy), xx), yyyy);
        s = fp.add(s, s);
        const Num<N> m = fp.add(fp.add(fp.add(xx, xx), xx), fp.mul(a, fp.mul(zz, zz)));
        const Num<N> t = fp.sub(fp.mul(m, m), fp.add(s, s));
        Num<N> y8 = fp.add(yyyy, yyyy);
        y8 = fp.add(y8, y8);
        y8 = fp.add(y8, y8);
        const Num<N> yz = fp.add(p.y, p.z);
        return {t, fp.sub(fp.mul(m, fp.sub(s, t)), y8), fp.sub(fp.sub(fp.mul(yz, yz), yy), zz)};
    }

    Point<N> sum(const Point<N>& p, const Point<N>& q) const {
        if (isZero(p.z)) return q;
        if (isZero(q.z)) return p;
        const Num<N> z1z1 = fp.mul(p.z, p.z), z2z2 = fp.mul(q.z, q.z);
        const Num<N> u1 = fp.mul(p.x, z2z2), u2 = fp.mul(q.x, z1z1);
        const Num<N> s1 = fp.mul(fp.mul(p.y, q.z), z2z2), s2 = fp.mul(fp.mul(q.y, p.z), z1z1);
        const Num<N> h = fp.sub(u2, u1);
        Num<N> r = fp.sub(s2, s1);
        if (isZero(h)) {
            if (isZero(r)) return twice(p);
            return {fp.one(), fp.one(), Num<N>{}};
        }
        const Num<N> h2 = fp.add(h, h), i = fp.mul(h2, h2), j = fp.mul(h, i), v = fp.mul(u1, i);
        r = fp.add(r, r);
        const Num<N> x3 = fp.sub(fp.sub(fp.mul(r, r), j), fp.add(v, v));
        const Num<N> s1j = fp.mul(s1, j);
        const Num<N> y3 = fp.sub(fp.mul(r, fp.sub(v, x3)), fp.add(s1j, s1j));
        const Num<N> zs = fp.add(p.z, q.z);
        return {x3, y3, fp.mul(fp.sub(fp.sub(fp.mul(zs, zs), z1z1), z2z2), h)};
    }

    Point<N> negate(const Point<N>& p) const { return {p.x, fp.sub(Num<N>{}, p.y), p.z}; }

    // p + q for q in affine form (q.z = 1): fewer products than sum().
    Point<N> sumAffine(const Point<N>& p, const Point<N>& q) const {
        if (isZero(p.z)) return q;
        const Num<N> z1z1 = fp.mul(p.z, p.z);
        const Num<N> u2 = fp.mul(q.x, z1z1), s2 = fp.mul(fp.mul(q.y, p.z), z1z1);
        const Num<N> h = fp.sub(u2, p.x);
        Num<N> r = fp.sub(s2, p.y);
        if (isZero(h)) {
            if (isZero(r)) return twice(p);
            return {fp.one(), fp.one(), Num<N>{}};
        }
        const Num<N> hh = fp.mul(h, h);
        Num<N> i = fp.add(hh, hh);
        i = fp.add(i, i);
        const Num<N> j = fp.mul(h, i), v = fp.mul(p.x, i);
        r = fp.add(r, r);
        const Num<N> x3 = fp.sub(fp.sub(fp.mul(r, r), j), fp.add(v, v));
        const Num<N> yj = fp.mul(p.y, j);
        const Num<N> y3 = fp.sub(fp.mul(r, fp.sub(v, x3)), fp.add(yj, yj));
        const Num<N> zh = fp.add(p.z, h);
        return {x3, y3, fp.sub(fp.sub(fp.mul(zh, zh), z1z1), hh)};
    }
};

constexpr int kWindow = 4;                    // wNAF digits are odd, |d| < 2^(kWindow-1)
constexpr int kTable = 1 << (kWindow - 2);    // P, 3P, 5P, 7P

// The width-4 non-adjacent form of k, least significant digit first; returns
// the number of digits.
template <int N>
int wnaf(const Num<N>& k, int8_t* digits) {
    uint64_t w[N + 1];
    for (int i = 0; i < N; ++i) w[i] = k[i];
    w[N] = 0;
    auto nonzero = [&] {
        for (uint64_t x : w)
            if (x) return true;
        return false;
    };
    int n = 0;
    while (nonzero()) {
        int d = 0;
        if (w[0] & 1) {
            d = int(w[0] & ((1 << kWindow) - 1));
            if (d >= 1 << (kWindow - 1)) d -= 1 << kWindow;
            // w -= d
            if (d > 0) {
                uint64_t borrow = uint64_t(d);
                for (int i = 0; i <= N && borrow; ++i) {
                    const uint64_t before = w[i];
                    w[i] -= borrow;
                    borrow = before < borrow ? 1 : 0;
                }
            } else {
                uint64_t carry = uint64_t(-d);
                for (int i = 0; i <= N && carry; ++i) {
                    w[i] += carry;
                    carry = w[i] < carry ? 1 : 0;
                }
            }
        }
        digits[n++] = int8_t(d);
        for (int i = 0; i < N; ++i) w[i] = (w[i] >> 1) | (w[i + 1] << 63);
        w[N] >>= 1;
    }
    return n;
}

template <int N>
void oddMultiples(const Group<N>& grp, const Point<N>& p, Point<N> (&table)[kTable]) {
    const Point<N> p2 = grp.twice(p);
    table[0] = p;
    for (int i = 1; i < kTable; ++i) table[i] = grp.sum(table[i - 1], p2);
}

// u1·G + u2·Q, both scalars below the group order, for a key seen once:
// interleaved width-4 NAF, with small tables made on the spot.
template <int N>
Point<N> interleaved(const Group<N>& grp, const Num<N>& u1, const Point<N>& q, const Num<N>& u2) {
    Point<N> tg[kTable], tq[kTable];
    oddMultiples(grp, grp.g, tg);
    oddMultiples(grp, q, tq);
    int8_t d1[64 * N + 2], d2[64 * N + 2];
    const int n1 = wnaf(u1, d1), n2 = wnaf(u2, d2);
    Point<N> r{grp.fp.one(), grp.fp.one(), Num<N>{}};
    for (int i = (n1 > n2 ? n1 : n2); i-- > 0;) {
        r = grp.twice(r);
        const int a = i < n1 ? d1[i] : 0, b = i < n2 ? d2[i] : 0;
        if (a) r = grp.sum(r, a > 0 ? tg[a / 2] : grp.negate(tg[-a / 2]));
        if (b) r = grp.sum(r, b > 0 ? tq[b / 2] : grp.negate(tq[-b / 2]));
    }
    return r;
}

// A fixed-base comb with four teeth: with the spacing s = ceil(orderBits/4),
// entry j (1..15) is the sum of 2^(i·s)·P over the bits i set in j, and a
// scalar k is the sum over the columns c < s of 2^c times the entry that
// bits c, c+s, c+2s and c+3s of k select: s doublings in all, shared by
// both scalars of a check.
constexpr int kTeeth = 4;

template <int N>
struct Comb {
    Point<N> entry[1 << kTeeth];  // entry[0] is not used
};

template <int N>
int spacing(const Group<N>& grp) { return (grp.orderBits + kTeeth - 1) / kTeeth; }

template <int N>
void buildComb(const Group<N>& grp, const Point<N>& p, Comb<N>& comb) {
    Point<N> tooth[kTeeth];
    tooth[0] = p;
    for (int i = 1; i < kTeeth; ++i) {
        tooth[i] = tooth[i - 1];
        for (int d = 0; d < spacing(grp); ++d) tooth[i] = grp.twice(tooth[i]);
    }
    for (int j = 1; j < 1 << kTeeth; ++j) {
        int low = 0;
        while (!((j >> low) & 1)) ++low;
        const int rest = j & ~(1 << low);
        comb.entry[j] = rest ? grp.sum(comb.entry[rest], tooth[low]) : tooth[low];
    }
}

// The entries in affine form (Z = 1), with one inversion for all of them
// (Montgomery's trick). None of them is the point at infinity: each is a
// multiple of P by a number below the group order.
template <int N>
void toAffine(const Group<N>& grp, Comb<N>& comb) {
    constexpr int kLast = (1 << kTeeth) - 1;
    Num<N> prefix[1 << kTeeth];
    prefix[1] = comb.entry[1].z;
    for (int j = 2; j <= kLast; ++j) prefix[j] = grp.fp.mul(prefix[j - 1], comb.entry[j].z);
    Num<N> inv = grp.fp.inverse(prefix[kLast]);
    for (int j = kLast; j >= 1; --j) {
        const Num<N> zi = j > 1 ? grp.fp.mul(inv, prefix[j - 1]) : inv;
        inv = grp.fp.mul(inv, comb.entry[j].z);
        const Num<N> zi2 = grp.fp.mul(zi, zi);
        Point<N>& e = comb.entry[j];
        e = {grp.fp.mul(e.x, zi2), grp.fp.mul(e.y, grp.fp.mul(zi2, zi)), grp.fp.one()};
    }
}

template <int N>
int combIndex(const Num<N>& k, int space, int column) {
    int j = 0;
    for (int i = 0; i < kTeeth; ++i) {
        const int bit = i * space + column;
        if (bit < 64 * N && ((k[bit / 64] >> (bit % 64)) & 1)) j |= 1 << i;
    }
    return j;
}

// u1·G + u2·Q, both scalars below the group order, with combs for both (the
// generator's in affine form).
template <int N>
Point<N> combined(const Group<N>& grp, const Comb<N>& g, const Num<N>& u1, const Comb<N>& q, const Num<N>& u2) {
    Point<N> r{grp.fp.one(), grp.fp.one(), Num<N>{}};
    const int space = spacing(grp);
    for (int c = space - 1; c >= 0; --c) {
        r = grp.twice(r);
        if (const int a = combIndex(u1, space, c)) r = grp.sumAffine(r, g.entry[a]);
        if (const int b = combIndex(u2, space, c)) r = grp.sum(r, q.entry[b]);
    }
    return r;
}

// A curve's group and, once a key is checked a second time, the comb of its
// generator.
template <int N>
class CurveTables {
public:
    explicit CurveTables(const CurveHex& h) : group(h) {}
    const Group<N> group;

    const Comb<N>& generator() const {
        std::call_once(built_, [this] {
            buildComb(group, group.g, generator_);
            toAffine(group, generator_);
        });
        return generator_;
    }

private:
    mutable std::once_flag built_;
    mutable Comb<N> generator_;
};

template <int N, int Id>
const CurveTables<N>& tables() {
    static const CurveTables<N> c(kCurves[Id]);
    return c;
}

// The last key checked, and its comb from its second check on: a comb costs
// less than one check to make and halves each check after it, and the
// transfers of a unit download, checked on a few threads, are all signed by
// the same key. Shared: a comb in use stays valid when the next key comes.
template <int N>
std::shared_ptr<const Comb<N>> combOf(const CurveTables<N>& c, const Point<N>& q) {
    static std::mutex lock;
    static const CurveTables<N>* curve = nullptr;
    static Num<N> x, y;
    static std::shared_ptr<const Comb<N>> comb;
    const std::lock_guard<std::mutex> hold(lock);
    if (curve != &c || !(x == q.x) || !(y == q.y)) {
        curve = &c;
        x = q.x;
        y = q.y;
        comb.reset();
        return nullptr;
    }
    if (!comb) {
        auto made = std::make_shared<Comb<N>>();
        buildComb(c.group, q, *made);
        comb = std::move(made);
    }
    return comb;
}

template <int N>
bool verify(const CurveTables<N>& curve, size_t bytes, const uint8_t* point, const uint8_t* hash, size_t hashSize,
            const uint8_t* rs) {
    const Group<N>& grp = curve.group;
    const Num<N>& p = grp.fp.modulus();
    const Num<N>& n = grp.fn.modulus();
    Num<N> x, y, r, s, e;
    if (!fromBytes(point + 1, bytes, x) || !fromBytes(point + 1 + bytes, bytes, y) || !below(x, p) || !below(y, p))
        return false;
    const Point<N> q{grp.fp.toForm(x), grp.fp.toForm(y), grp.fp.one()};
    if (!grp.onCurve(q.x, q.y)) return false;
    if (!fromBytes(rs, bytes, r) || !fromBytes(rs + bytes, bytes, s) || isZero(r) || isZero(s) || !below(r, n) ||
        !below(s, n))
        return false;
    // The leftmost orderBits bits of the hash, reduced modulo n.
    const size_t orderBytes = size_t(grp.orderBits + 7) / 8;
    const size_t used = hashSize < orderBytes ? hashSize : orderBytes;
    fromBytes(hash, used, e);
    if (used * 8 > size_t(grp.orderBits)) {
        const int shift = int(used * 8) - grp.orderBits;
        for (int i = 0; i < N; ++i) e[i] = (e[i] >> shift) | (i + 1 < N ? e[i + 1] << (64 - shift) : 0);
    }
    if (!below(e, n)) subtractInPlace(e, n);
    // u1 = e/s, u2 = r/s mod n: a plain number times a Montgomery-form one is plain.
    const Num<N> w = grp.fn.inverse(grp.fn.toForm(s));
    const Num<N> u1 = grp.fn.mul(e, w), u2 = grp.fn.mul(r, w);
    const std::shared_ptr<const Comb<N>> keyComb = combOf(curve, q);
    const Point<N> sum = keyComb ? combined(grp, curve.generator(), u1, *keyComb, u2) : interleaved(grp, u1, q, u2);
    if (isZero(sum.z)) return false;
    // x mod n = r for x = X/Z² below p: X = r·Z², or X = (r + n)·Z² where r + n
    // is still below p. No inversion needed.
    const Num<N> zz = grp.fp.mul(sum.z, sum.z);
    if (grp.fp.mul(grp.fp.toForm(r), zz) == sum.x) return true;
    Num<N> rn = r;
    uint64_t carry = 0;
    for (int i = 0; i < N; ++i) {
        const u128 t = u128(rn[i]) + n[i] + carry;
        rn[i] = uint64_t(t);
        carry = uint64_t(t >> 64);
    }
    return !carry && below(rn, p) && grp.fp.mul(grp.fp.toForm(rn), zz) == sum.x;
}

}  // namespace

bool ecdsaVerifyPoint(Curve c, const uint8_t* point, size_t pointSize, const uint8_t* hash, size_t hashSize,
                      const uint8_t* rs, size_t rsSize) {
    const size_t bytes = fieldBytes(c);
    if (bytes == 0 || pointSize != 2 * bytes + 1 || point[0] != 0x04 || rsSize != 2 * bytes) return false;
    switch (c) {
        case Curve::NistP256: return verify(tables<4, 0>(), bytes, point, hash, hashSize, rs);
        case Curve::NistP384: return verify(tables<6, 1>(), bytes, point, hash, hashSize, rs);
        case Curve::NistP521: return verify(tables<9, 2>(), bytes, point, hash, hashSize, rs);
        case Curve::BrainpoolP256r1: return verify(tables<4, 3>(), bytes, point, hash, hashSize, rs);
        case Curve::BrainpoolP384r1: return verify(tables<6, 4>(), bytes, point, hash, hashSize, rs);
        case Curve::BrainpoolP512r1: return verify(tables<8, 5>(), bytes, point, hash, hashSize, rs);
    }
    return false;
}

}  // namespace ddd::crypto
