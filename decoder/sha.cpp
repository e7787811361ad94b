/*
 * Computes SHA-1, SHA-256, SHA-384 and SHA-512 digests of a message held in memory. Each public
 * function starts a state, has padded() feed it one block at a time, and turns the state into
 * bytes with bigEndian(). The SHA-2 sizes share one compression template that differs by word
 * type, rounds, shifts and constants. SHA-1 has two compressions, and sha1() chooses by what the
 * processor reports.
 */
#include "decoder/sha.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
// The guarded code needs cpuid.h and the target attribute; without this macro sha1() is just the
// portable path.
#define KV_SHA_NI 1
#endif

namespace ddd::crypto {

namespace {

using Bytes = std::vector<uint8_t>;

// n must be 1 to 31, since shifting a 32-bit word by 32 is undefined.
uint32_t rotl32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Built byte by byte, so p needs no alignment and the machine's byte order does not matter.
uint32_t load32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint64_t load64(const uint8_t* p) { return uint64_t(load32(p)) << 32 | load32(p + 4); }

// Runs the compression function over every whole block of the message padded
// with 0x80, zeros and the bit length (big-endian, lengthBytes wide).
template <size_t BlockSize, size_t LengthBytes, class Compress>
void padded(const uint8_t* data, size_t size, Compress compress) {
    // Whole blocks are compressed where they lie; only the remainder is copied, into tail. For 150
    // bytes and 64-byte blocks, whole is 128 and rest 22.
    size_t whole = size / BlockSize * BlockSize;
    for (size_t i = 0; i < whole; i += BlockSize) compress(data + i);
    // Zeroed at the start, so the padding zeros and any unused upper length bytes are already in
    // place.
    uint8_t tail[2 * BlockSize] = {};
    const size_t rest = size - whole;
    // Skipping the empty copy keeps a null pointer for an empty message away from memcpy.
    if (rest) std::memcpy(tail, data + whole, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the length must fit behind the remainder. With 64-byte blocks and an
    // 8-byte length, 55 left over bytes still fit in one block (55 + 1 + 8 = 64), while 56 need a
    // second.
    const size_t blocks = rest + 1 + LengthBytes <= BlockSize ? 1 : 2;
    const uint64_t bits = uint64_t(size) * 8;
    uint8_t* end = tail + blocks * BlockSize;
    // Written backwards from the end, lowest byte last: 3 bytes of message are 24 bits, so the
    // last byte is 0x18.
    for (int i = 0; i < 8; ++i) end[-1 - i] = uint8_t(bits >> (8 * i));
    for (size_t b = 0; b < blocks; ++b) compress(tail + b * BlockSize);
}

// ---- SHA-1 ----

struct Sha1State {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

    void block(const uint8_t* p) {
        uint32_t w[16];
        for (int t = 0; t < 16; ++t) w[t] = load32(p + 4 * t);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        // The schedule in a ring of 16 words; four groups of 20 rounds.
        auto word = [&](int t) {
            if (t < 16) return w[t];
            // Modulo 16 these are the words 3, 8, 14 and 16 back: for t = 16, slots 13, 8, 2 and
            // 0. The result overwrites the oldest slot, so word() must be called once for each t,
            // in rising order.
            const uint32_t x = rotl32(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
            w[t & 15] = x;
            return x;
        };
        // The arguments are evaluated before the body runs, so f still sees b, c and d from before
        // this round.
        auto round = [&](uint32_t f, uint32_t k, uint32_t x) {
            const uint32_t next = rotl32(a, 5) + f + e + k + x;
            e = d;
            d = c;
            c = rotl32(b, 30);
            b = a;
            a = next;
        };
        for (int t = 0; t < 20; ++t) round((b & c) | (~b & d), 0x5A827999, word(t));
        for (int t = 20; t < 40; ++t) round(b ^ c ^ d, 0x6ED9EBA1, word(t));
        for (int t = 40; t < 60; ++t) round((b & c) | (b & d) | (c & d), 0x8F1BBCDC, word(t));
        for (int t = 60; t < 80; ++t) round(b ^ c ^ d, 0xCA62C1D6, word(t));
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
};

#ifdef KV_SHA_NI
// The same compression with the processor's SHA instructions (most x86
// processors since 2017): four rounds an instruction, the schedule two.
// Called only where shaInstructions() says they exist.
__attribute__((target("sha,sse4.1"))) void sha1BlocksNi(uint32_t (&h)[5], const uint8_t* p, size_t blocks) {
    // Reverses all 16 bytes: each word becomes big-endian and the first word lands in the top
    // lane, where the SHA instructions expect it.
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // 0x1B reverses the four lanes, putting h[0] on top; the same shuffle undoes it before the
    // store at the end.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(h[4]), 0, 0, 0);
    for (size_t b = 0; b < blocks; ++b, p += 64) {
        // Kept because the block's result is added to the state it started from.
        const __m128i abcdBefore = abcd, eBefore = e0;
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), reverse);
        // Only the first group adds e directly. Later ones derive it from a as it stood four
        // rounds earlier, which is what previous holds.
        __m128i e = _mm_add_epi32(e0, w[0]), previous = abcd;
        for (int g = 0; g < 20; ++g) {  // twenty groups of four rounds
            if (g > 0) e = _mm_sha1nexte_epu32(previous, w[g & 3]);
            previous = abcd;
            // The round function changes every five groups, that is every 20 rounds. The
            // instruction takes its number as a compile-time constant, hence one call for each
            // case.
            switch (g / 5) {
                case 0: abcd = _mm_sha1rnds4_epu32(abcd, e, 0); break;
                case 1: abcd = _mm_sha1rnds4_epu32(abcd, e, 1); break;
                case 2: abcd = _mm_sha1rnds4_epu32(abcd, e, 2); break;
                default: abcd = _mm_sha1rnds4_epu32(abcd, e, 3); break;
            }
            // The words of group g + 4 from those of g .. g + 3.
            if (g < 16)
                w[g & 3] = _mm_sha1msg2_epu32(
                    _mm_xor_si128(_mm_sha1msg1_epu32(w[g & 3], w[(g + 1) & 3]), w[(g + 2) & 3]), w[(g + 3) & 3]);
        }
        // The last e is still due: sha1nexte rotates the a from before the final group and adds
        // the e the block began with.
        e0 = _mm_sha1nexte_epu32(previous, eBefore);
        abcd = _mm_add_epi32(abcd, abcdBefore);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1B));
    h[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

// Asks the processor once and keeps the answer; initialising a local static is thread-safe.
bool shaInstructions() {
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        // SSSE3 is needed for the byte shuffle and SSE4.1 for the lane extract, so the SHA bit
        // alone would not be enough.
        if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1) || !(c & bit_SSSE3)) return false;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
        return (b & bit_SHA) != 0;
    }();
    return has;
}
#endif

// ---- SHA-2 ----

// The rotations and shifts of one SHA-2 size: the message schedule's two
// mixes (two rotations and a shift each) and the rounds' two sums.
struct Sha2Shifts {
    // In s0 and s1 the third number is a plain shift, in the sums a rotation. sum1 stands before
    // sum0, and the initialisers below follow that order.
    int s0[3], s1[3], sum1[3], sum0[3];
};
constexpr Sha2Shifts kShifts256{{7, 18, 3}, {17, 19, 10}, {6, 11, 25}, {2, 13, 22}};
constexpr Sha2Shifts kShifts512{{1, 8, 7}, {19, 61, 6}, {14, 18, 41}, {28, 34, 39}};

// Word must be unsigned and n above 0 and below its width; every rotation in the two tables is.
template <class Word>
Word rotr(Word x, int n) {
    return (x >> n) | (x << (8 * sizeof(Word) - n));
}

// One block through the SHA-2 compression: 32-bit words and 64 rounds for
// SHA-256, 64-bit words and 80 rounds for SHA-512 and SHA-384.
template <class Word, int Rounds, Sha2Shifts R, class Load>
void sha2Block(Word (&h)[8], const uint8_t* p, const Word* k, Load load) {
    // The whole schedule is expanded before the rounds: 256 bytes of stack for SHA-256, 640 for
    // SHA-512.
    Word w[Rounds];
    for (int t = 0; t < 16; ++t) w[t] = load(p + sizeof(Word) * t);
    for (int t = 16; t < Rounds; ++t) {
        const Word s0 = rotr(w[t - 15], R.s0[0]) ^ rotr(w[t - 15], R.s0[1]) ^ (w[t - 15] >> R.s0[2]);
        const Word s1 = rotr(w[t - 2], R.s1[0]) ^ rotr(w[t - 2], R.s1[1]) ^ (w[t - 2] >> R.s1[2]);
        // For t = 16 this combines words 0, 1, 9 and 14. Sums wrap modulo the word size, as the
        // algorithm requires.
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    Word a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int t = 0; t < Rounds; ++t) {
        const Word sum1 = rotr(e, R.sum1[0]) ^ rotr(e, R.sum1[1]) ^ rotr(e, R.sum1[2]);
        const Word sum0 = rotr(a, R.sum0[0]) ^ rotr(a, R.sum0[1]) ^ rotr(a, R.sum0[2]);
        const Word t1 = hh + sum1 + ((e & f) ^ (~e & g)) + k[t] + w[t];
        const Word t2 = sum0 + ((a & b) ^ (a & c) ^ (b & c));
        // The variables move down from the last to the first, so each is copied before it is
        // overwritten; e and a take the new sums.
        hh = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
}

// ---- SHA-256 ----

const uint32_t kK256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The initial words are set here, so a state serves one message and cannot be reused for another.
struct Sha256State {
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

    void block(const uint8_t* p) { sha2Block<uint32_t, 64, kShifts256>(h, p, kK256, load32); }
};

// ---- SHA-512 and SHA-384 ----

const uint64_t kK512[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};

struct Sha512State {
    // Left unset, because SHA-384 and SHA-512 start from different words; sha512Family() fills it
    // before the first block.
    uint64_t h[8];

    void block(const uint8_t* p) { sha2Block<uint64_t, 80, kShifts512>(h, p, kK512, load64); }
};

// bytes may be less than the state holds, which cuts the digest short, but must not be more.
template <class Word, size_t N>
Bytes bigEndian(const Word (&h)[N], size_t bytes) {
    Bytes out;
    out.reserve(bytes);
    // With 32-bit words, byte 5 comes from word 1, shifted right by 16.
    for (size_t i = 0; i < bytes; ++i) out.push_back(uint8_t(h[i / sizeof(Word)] >> (8 * (sizeof(Word) - 1 - i % sizeof(Word)))));
    return out;
}

// SHA-384 and SHA-512 differ only in the starting words and in how many bytes of the final state
// are returned.
Bytes sha512Family(const uint8_t* data, size_t size, const uint64_t (&iv)[8], size_t bytes) {
    Sha512State s;
    std::memcpy(s.h, iv, sizeof s.h);
    // The length field is 128 bits wide; its upper half stays zero.
    padded<128, 16>(data, size, [&](const uint8_t* p) { s.block(p); });
    return bigEndian(s.h, bytes);
}

}  // namespace

// Takes the plain C++ rounds whatever the processor offers, and gives the same digest as sha1().
Bytes sha1Portable(const uint8_t* data, size_t size) {
    Sha1State s;
    padded<64, 8>(data, size, [&](const uint8_t* p) { s.block(p); });
    return bigEndian(s.h, 20);
}

Bytes sha1(const uint8_t* data, size_t size) {
#ifdef KV_SHA_NI
    if (shaInstructions()) {
        Sha1State s;
        // padded() hands over single blocks, so the state is loaded and stored again around each
        // one.
        padded<64, 8>(data, size, [&](const uint8_t* p) { sha1BlocksNi(s.h, p, 1); });
        return bigEndian(s.h, 20);
    }
#endif
    return sha1Portable(data, size);
}

Bytes sha256(const uint8_t* data, size_t size) {
    Sha256State s;
    padded<64, 8>(data, size, [&](const uint8_t* p) { s.block(p); });
    return bigEndian(s.h, 32);
}

Bytes sha384(const uint8_t* data, size_t size) {
    static const uint64_t iv[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939,
                                   0x67332667ffc00b31, 0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
    // 48 bytes are the first six of the eight state words.
    return sha512Family(data, size, iv, 48);
}

Bytes sha512(const uint8_t* data, size_t size) {
    static const uint64_t iv[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
                                   0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
    return sha512Family(data, size, iv, 64);
}

}  // namespace ddd::crypto
