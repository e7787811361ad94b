/*
 * Checks the signatures of a vehicle-unit download and writes each result into the caller's
 * verdicts. Transfers that have a verdict become named blocks, and each block is paired with the
 * signer of its generation, whose key comes from the certificates in an overview transfer. The
 * checks then run on one or several threads, and warnings are logged on the calling thread once
 * all of them are done. Blocks point into the transfers and verdicts, and checks point to blocks
 * and signers, so none of these may move or be resized until the results are stored.
 */
#include <algorithm>
#include <map>
#include <optional>
#include <thread>

#include "decoder/decode.h"
#include "decoder/signatures.h"

namespace ddd {

namespace {

using vu::Transfer;

constexpr uint8_t kMemberStateCertificateType = 0x04;
constexpr uint8_t kVuCertificateType = 0x0F;

bool isOverview(uint8_t trep) { return trep == vu::kOverview1 || trep == vu::kOverview2 || trep == vu::kOverview2v2; }
// The split at 0x20 puts 0x21 and 0x31 in one generation, so both overview versions serve the same
// signer.
int generationOf(uint8_t trep) { return trep < 0x20 ? 1 : 2; }

// The certificates ahead of the signed part of an overview transfer.
struct UnitCertificates {
    sig::CertBytes memberState, unit;
};

// A certificate that is not found where it is expected stays empty in the result.
UnitCertificates overviewCertificates(const Bytes& in, const Transfer& t) {
    UnitCertificates c;
    // Skips the 0x76 and TREP bytes.
    const size_t begin = t.offset + 2;
    if (t.trep == vu::kOverview1) {
        // First-generation certificates have no header and are known by position alone, so the
        // signed part must begin exactly two certificate lengths after begin.
        if (t.signedBegin == begin + 2 * sig::kGen1CertificateSize && t.signedBegin <= in.size()) {
            c.memberState = {in.data() + begin, sig::kGen1CertificateSize};
            c.unit = {in.data() + begin + sig::kGen1CertificateSize, sig::kGen1CertificateSize};
        }
        return c;
    }
    // Record arrays: type, record size, number of records, records.
    size_t p = begin;
    // A whole header must fit ahead of the signed part, and the signed part must begin inside the
    // download; together these keep the header reads in bounds.
    while (p + 5 <= t.signedBegin && t.signedBegin <= in.size()) {
        const uint8_t type = in[p];
        // Both numbers are big-endian: the bytes 00 C8 00 01 give size 200 and count 1, which puts
        // the next header at p + 205.
        const size_t size = size_t(in[p + 1]) << 8 | in[p + 2];
        const size_t count = size_t(in[p + 3]) << 8 | in[p + 4];
        const size_t body = p + 5;
        // An array that would reach into the signed part ends the walk; certificates found before
        // it are kept.
        if (body + size * count > t.signedBegin) break;
        if (count == 1 && type == kMemberStateCertificateType) c.memberState = {in.data() + body, size};
        if (count == 1 && type == kVuCertificateType) c.unit = {in.data() + body, size};
        // Moves on by at least the 5 header bytes, so the loop ends even when size or count is
        // zero.
        p = body + size * count;
    }
    return c;
}

sig::Signer unitSigner(const Bytes& in, const std::vector<Transfer>& transfers, int gen, const sig::RootKeys& keys) {
    // The first overview of the generation decides; later ones are not tried, even when its
    // certificates give no key.
    for (const Transfer& t : transfers) {
        if (!isOverview(t.trep) || generationOf(t.trep) != gen) continue;
        const UnitCertificates c = overviewCertificates(in, t);
        if (gen == 1) return sig::gen1Signer(keys, c.memberState, c.unit);
        return sig::gen2Signer(keys, {}, c.memberState, c.unit, {sig::kVuSign});
    }
    sig::Signer none;
    none.why = std::string("the download holds no ") + (gen == 1 ? "first" : "second") +
               "-generation overview with the unit's certificates";
    return none;
}

struct SignedBlock {
    const Transfer* t;
    std::string key, name;
    // Points at the value inside the caller's verdict, which must keep holding a value while the
    // block is in use.
    bool* verified;
};

// "vu_overview_1, vu_activities_1 (30 transfers)": the keys of the blocks in
// file order, each once.
std::string keyList(const std::vector<const SignedBlock*>& blocks) {
    std::vector<std::pair<std::string, size_t>> counts;
    for (const SignedBlock* b : blocks) {
        // Compares with the last entry only, so it counts runs: keys a, a, b give "a (2
        // transfers), b".
        if (counts.empty() || counts.back().first != b->key)
            counts.emplace_back(b->key, 1);
        else
            ++counts.back().second;
    }
    std::string out;
    for (const auto& [key, n] : counts)
        out += (out.empty() ? "" : ", ") + key + (n > 1 ? " (" + std::to_string(n) + " transfers)" : "");
    return out;
}

// The output block of each transfer: overviews are objects, the others lists
// in file order.
std::vector<SignedBlock> signedBlocks(const std::vector<Transfer>& transfers,
                                      std::vector<std::optional<bool>>& verdicts) {
    std::vector<SignedBlock> blocks;
    std::map<std::string, size_t> seen;
    for (size_t n = 0; n < transfers.size() && n < verdicts.size(); ++n) {
        const Transfer& t = transfers[n];
        const std::string key = vu::trepKey(t.trep);
        std::string name = key;
        if (vu::isListTrep(t.trep)) {
            // Counted before the verdict is looked at, so that a transfer without one still takes
            // its place and the index matches the output list.
            const size_t i = seen[key]++;
            name += '[';
            name += std::to_string(i);
            name += ']';
        }
        // An empty verdict means there is nothing to check: the transfer gets no block and its
        // verdict stays empty.
        if (verdicts[n])
            blocks.push_back({&t, key, name + " (offset " + std::to_string(t.offset) + ")", &*verdicts[n]});
    }
    return blocks;
}

// One transfer's signature to check under its unit's key.
struct Check {
    const SignedBlock* block;
    const sig::PublicKey* key;
    int gen;
    bool ok = false;
    std::string why;
};

// Writes only to c, so different checks can run at the same time over the same input.
void runCheck(const Bytes& in, Check& c) {
    const Transfer& t = *c.block->t;
    // Set ahead of the range test, so that the early return leaves ok false with a reason to log.
    c.why = "the transfer has no signature";
    // Past this test signedBegin <= signedEnd <= signatureBegin < signatureEnd <= in.size(), so
    // the subtractions below cannot wrap and both ranges lie inside the download.
    if (t.signatureEnd <= t.signatureBegin || t.signatureEnd > in.size() || t.signedEnd > t.signatureBegin ||
        t.signedBegin > t.signedEnd)
        return;
    const uint8_t* data = in.data() + t.signedBegin;
    const uint8_t* signature = in.data() + t.signatureBegin;
    const size_t size = t.signedEnd - t.signedBegin, sigSize = t.signatureEnd - t.signatureBegin;
    c.ok = c.gen == 1 ? sig::verifyGen1Signature(*c.key, data, size, signature, sigSize, c.why)
                      : sig::verifyGen2Signature(*c.key, data, size, signature, sigSize, c.why);
}

// A unit download holds one signed transfer per day: the elliptic-curve
// checks of a long download are spread over a few threads. An RSA check of a
// first-generation transfer costs less than starting a thread, so those stay
// on this one.
void runChecks(const Bytes& in, std::vector<Check>& checks) {
    constexpr size_t kPerThread = 8;
    const size_t curveChecks =
        static_cast<size_t>(std::count_if(checks.begin(), checks.end(), [](const Check& c) { return c.gen == 2; }));
    // One thread per 8 curve checks, rounded up, with at most 4 and no more than the hardware
    // offers; hardware_concurrency may return 0, which counts as 1. For example, 8 curve checks
    // give 1 thread and 9 give 2.
    const size_t threads = std::min<size_t>({4, std::max(1u, std::thread::hardware_concurrency()),
                                             (curveChecks + kPerThread - 1) / kPerThread});
    if (threads <= 1) {
        for (Check& c : checks) runCheck(in, c);
        return;
    }
    std::vector<std::thread> pool;
    for (size_t w = 0; w < threads; ++w)
        pool.emplace_back([&, w] {
            // Worker w takes every threads-th check from w on: with 3 threads, worker 1 takes 1,
            // 4, 7. No index is shared, so no lock is needed.
            for (size_t i = w; i < checks.size(); i += threads) runCheck(in, checks[i]);
        });
    for (std::thread& t : pool) t.join();
}

}  // namespace

void verifyVuSignatures(const Bytes& in, const std::vector<Transfer>& transfers,
                        std::vector<std::optional<bool>>& verdicts, const sig::RootKeys& keys, Log& log) {
    if (keys.empty()) return;
    const std::vector<SignedBlock> blocks = signedBlocks(transfers, verdicts);
    // Indexed by generation - 1 and filled on first use. The checks keep pointers to the keys in
    // here, so a signer is not replaced once set.
    std::optional<sig::Signer> signers[2];
    std::vector<const SignedBlock*> unchecked[2];
    std::vector<Check> checks;
    for (const SignedBlock& b : blocks) {
        const int gen = generationOf(b.t->trep);
        std::optional<sig::Signer>& signer = signers[gen - 1];
        // A signer without a key is kept too, so a failed search runs once per generation.
        if (!signer) signer = unitSigner(in, transfers, gen, keys);
        if (signer->key)
            checks.push_back({&b, &*signer->key, gen, false, {}});
        else
            unchecked[gen - 1].push_back(&b);
    }
    runChecks(in, checks);
    // Only checked blocks are written; the verdicts of unchecked ones keep the value the caller
    // gave them.
    for (const Check& c : checks) {
        *c.block->verified = c.ok;
        if (!c.ok) log.warn("signature of " + c.block->name + " not verified: " + c.why);
    }
    for (int g = 0; g < 2; ++g) {
        if (unchecked[g].empty()) continue;
        // A block gets into unchecked only after its signer was set, so signers[g] holds a value
        // here.
        log.warn(std::string(g == 0 ? "first" : "second") + "-generation unit signatures not verified, " +
                 signers[g]->why + ": " + keyList(unchecked[g]));
    }
}

}  // namespace ddd
