// Signature checks: certificates and chains under test keys made per run,
// synthetic downloads signed with them, and what a changed byte does.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>

#include "card_test_util.h"
#include "decoder/modpow.h"
#include "decoder/signatures.h"
#include "decoder/synth/vu_writer.h"
#include "test_pki.h"

namespace {

using cardtest::Tlv;
using ddtest::Bytes;
using pki::Curve;
namespace fs = std::filesystem;

// ---- certificates ----

TEST(Certificates, SecondGenerationChainOnEveryCurve) {
    // Each round builds a three-step chain of root, member state and equipment, then uses the
    // resulting key on a data signature. The curve under test serves the member state and the
    // equipment.
    for (Curve c : {Curve::NistP256, Curve::NistP384, Curve::NistP521, Curve::BrainpoolP256r1,
                    Curve::BrainpoolP384r1, Curve::BrainpoolP512r1}) {
        SCOPED_TRACE(pki::groupName(c));
        // The root's curve differs from the others: each signature uses its signer's hash.
        const pki::EcKey root = pki::makeEc(c == Curve::NistP256 ? Curve::BrainpoolP384r1 : Curve::NistP256, "R");
        const pki::EcKey ms = pki::makeEc(c, "MS"), eqt = pki::makeEc(c, "EQT");
        // The arguments are the key being certified, the kind of certificate and the key that
        // signs it. The root signs the member state's certificate and the member state signs the
        // equipment's.
        const Bytes msCert = pki::cvCertificate(ms, ddd::sig::kMsca, root);
        const Bytes eqtCert = pki::cvCertificate(eqt, ddd::sig::kDriverCardSign, ms);
        ddd::sig::RootKeys roots;
        roots.gen2.push_back(root.publicKey());
        // Only the root's public key is handed over as known. The empty second argument means that
        // no link certificate is given, and the last one lists the kinds of equipment certificate
        // the caller accepts.
        const ddd::sig::Signer s = ddd::sig::gen2Signer(roots, {}, {msCert.data(), msCert.size()},
                                                        {eqtCert.data(), eqtCert.size()}, {ddd::sig::kDriverCardSign});
        ASSERT_TRUE(s.key) << s.why;
        // The signer must be the equipment key at the end of the chain, not one of the authorities
        // above it.
        EXPECT_EQ(s.key->point, eqt.point);
        const Bytes data = {1, 2, 3, 4, 5};
        Bytes sig = pki::ecSign(eqt, data);
        std::string why;
        EXPECT_TRUE(ddd::sig::verifyGen2Signature(*s.key, data.data(), data.size(), sig.data(), sig.size(), why)) << why;
        // Changes one byte in the middle and keeps the length, so the refusal has to come from the
        // signature arithmetic. The exact text checked below confirms that it is not reported as a
        // malformed signature.
        sig[sig.size() / 2] ^= 0x01;
        EXPECT_FALSE(ddd::sig::verifyGen2Signature(*s.key, data.data(), data.size(), sig.data(), sig.size(), why));
        EXPECT_EQ(why, "signature mismatch");
    }
}

// Each case breaks one link of an otherwise sound chain and expects a reason that names that link.
// Two sound chains are included, so a verifier that refuses everything fails as well.
TEST(Certificates, ChainFailuresSayWhichLinkBroke) {
    const pki::Hierarchy h(ddd::sig::kVuSign);
    // A second hierarchy of the same kind with its own keys. Its certificates are well formed, but
    // nothing in h has signed them.
    const pki::Hierarchy other(ddd::sig::kVuSign, "B");
    const pki::EcKey link = pki::makeEc(Curve::BrainpoolP256r1, "LINK");
    // Passes on a pointer and a length, so the vector must live until the check has returned. An
    // empty vector stands for a certificate that is absent.
    auto bytes = [](const Bytes& b) { return ddd::sig::CertBytes{b.data(), b.size()}; };
    // Works on a copy, so the hierarchy's own certificates stay intact for the other cases.
    auto flip = [](Bytes b, size_t at) { b[at] ^= 0x01; return b; };
    // A member-state certificate issued under a newer root that only a link certificate leads to.
    const Bytes linkCert = pki::cvCertificate(link, ddd::sig::kErca, h.root2);
    // Certifies the same member-state key as h.ms2Cert, only with another issuer. The equipment
    // certificate h.eqt2Cert was signed with that key, so it fits below either one and the cases
    // differ only in how the root is reached.
    const Bytes msUnderLink = pki::cvCertificate(h.ms2, ddd::sig::kMsca, link);
    // Input and expected outcome of one chain. The types field holds what the caller would accept,
    // so the "card certificate on a unit" mix-up can be tested with an unchanged certificate by
    // asking for the other kind.
    struct Case {
        const char* name;
        Bytes link, ms, eqt;
        std::vector<int> types;
        std::string why;  // empty: the chain holds
    } cases[] = {
        {"sound", {}, h.ms2Cert, h.eqt2Cert, {ddd::sig::kVuSign}, ""},
        {"through a link certificate", linkCert, msUnderLink, h.eqt2Cert, {ddd::sig::kVuSign}, ""},
        {"link certificate missing", {}, msUnderLink, h.eqt2Cert, {ddd::sig::kVuSign}, "no installed root key"},
        {"member-state body changed", {}, flip(h.ms2Cert, 30), h.eqt2Cert, {ddd::sig::kVuSign},
         "the member-state certificate does not verify"},
        {"equipment signature changed", {}, h.ms2Cert, flip(h.eqt2Cert, h.eqt2Cert.size() - 1), {ddd::sig::kVuSign},
         "the equipment certificate does not verify"},
        {"equipment of another authority", {}, h.ms2Cert, other.eqt2Cert, {ddd::sig::kVuSign},
         "the equipment certificate does not verify under the member-state key"},
        {"card certificate on a unit", {}, h.ms2Cert, h.eqt2Cert, {ddd::sig::kDriverCardSign},
         "not a signing certificate of this kind"},
        {"equipment certificate as authority", {}, h.eqt2Cert, h.eqt2Cert, {ddd::sig::kVuSign},
         "not a member-state authority's"},
        {"truncated", {}, Bytes(h.ms2Cert.begin(), h.ms2Cert.begin() + 100), h.eqt2Cert, {ddd::sig::kVuSign},
         "cannot be read"},
        {"missing", {}, {}, h.eqt2Cert, {ddd::sig::kVuSign}, "holds no member-state certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ddd::sig::Signer s = ddd::sig::gen2Signer(h.roots(), bytes(c.link), bytes(c.ms), bytes(c.eqt), c.types);
        // A key is returned exactly when no failure is expected.
        EXPECT_EQ(bool(s.key), c.why.empty()) << s.why;
        // Searching for an empty string succeeds at position 0, so this line tests nothing for the
        // sound chains; there the line above decides.
        EXPECT_NE(s.why.find(c.why), std::string::npos) << s.why;
    }
}

// First-generation certificates are RSA signatures from which part of the content is recovered, so
// a changed byte shows in a different way depending on where it lies. Bytes 5, 150 and 193 of the
// 194 hit the signature, the key remainder and the authority reference, and each must give its own
// reason.
TEST(Certificates, FirstGenerationUnwrapAndFailures) {
    const pki::Hierarchy h(ddd::sig::kDriverCardSign);
    const pki::Hierarchy other(ddd::sig::kDriverCardSign, "B");
    auto flip = [](Bytes b, size_t at) { b[at] ^= 0x01; return b; };
    struct Case {
        const char* name;
        Bytes ms, eqt;
        std::string why;
    } cases[] = {
        {"sound", h.ms1Cert, h.eqt1Cert, ""},
        {"signature part changed", flip(h.ms1Cert, 5), h.eqt1Cert, "the member-state certificate does not verify"},
        {"key remainder changed", flip(h.ms1Cert, 150), h.eqt1Cert, "its content does not match"},
        {"authority reference changed", flip(h.ms1Cert, 193), h.eqt1Cert, "it names the authority"},
        {"equipment of another authority", h.ms1Cert, other.eqt1Cert, "the equipment certificate does not verify"},
        {"short", Bytes(h.ms1Cert.begin(), h.ms1Cert.begin() + 190), h.eqt1Cert, "expected 194"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ddd::sig::Signer s =
            ddd::sig::gen1Signer(h.roots(), {c.ms.data(), c.ms.size()}, {c.eqt.data(), c.eqt.size()});
        EXPECT_EQ(bool(s.key), c.why.empty()) << s.why;
        EXPECT_NE(s.why.find(c.why), std::string::npos) << s.why;
        // The modulus is compared only when a key came back; after a failed chain there is nothing
        // to dereference.
        if (s.key) {
            EXPECT_EQ(s.key->modulus, h.eqt1.n);
        }
    }
    const Bytes data(300, 0x5A);
    // Signs with the equipment key directly, leaving certificates aside, to test the data
    // signature on its own.
    Bytes sig = pki::gen1Sign(h.eqt1, data.data(), data.size());
    std::string why;
    const ddd::sig::PublicKey key = h.eqt1.publicKey();
    EXPECT_TRUE(ddd::sig::verifyGen1Signature(key, data.data(), data.size(), sig.data(), sig.size(), why));
    Bytes changed = data;
    // Changes the last of the 300 bytes, from 0x5A to 0xDA, which shows that the hash runs to the
    // end of the data.
    changed[299] ^= 0x80;
    EXPECT_FALSE(ddd::sig::verifyGen1Signature(key, changed.data(), changed.size(), sig.data(), sig.size(), why));
    // A signature not below the modulus is refused, not wrapped around.
    Bytes huge(128, 0xFF);
    // 128 bytes of 0xFF are 2^1024 - 1, which no 128-byte modulus exceeds. RSA works modulo the
    // key, so without a range check a value and the same value plus the modulus would count as one
    // signature.
    EXPECT_FALSE(ddd::sig::verifyGen1Signature(key, data.data(), data.size(), huge.data(), huge.size(), why));
}

// Builds a keys folder with one first-generation root, two usable second-generation certificates
// and two files that must be passed over with a warning.
TEST(RootKeys, ReadsTheKeysFolderAndSkipsWhatIsNotAKey) {
    const pki::Hierarchy h(ddd::sig::kDriverCardSign);
    const pki::EcKey link = pki::makeEc(Curve::NistP384, "LINK");
    const fs::path dir = fs::temp_directory_path() / ("kv-keys-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + std::to_string(std::rand()));
    fs::create_directories(dir / "pks1");
    fs::create_directories(dir / "pks2");
    // Binary mode keeps the bytes as they are on platforms that translate line ends. The stream
    // closes when the lambda returns, so each file is complete before the loader reads it.
    auto write = [](const fs::path& p, const Bytes& b) {
        std::ofstream f(p, std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    };
    write(dir / "pks1" / "EC_PK.bin", pki::gen1RootFile(h.root1));
    // A root certificate is signed by its own key, so subject and issuer are the same here. The
    // link certificate in the next file carries a new key under the old root's signature.
    write(dir / "pks2" / "a-root.bin", pki::cvCertificate(h.root2, ddd::sig::kErca, h.root2));
    write(dir / "pks2" / "b-link.bin", pki::cvCertificate(link, ddd::sig::kErca, h.root2));
    // This certificate is sound and signed by the root, but it is a member state's. It must be
    // refused for its kind, since otherwise a national authority would count as a root.
    write(dir / "pks2" / "c-msca.bin", h.ms2Cert);
    write(dir / "pks2" / "d-readme.txt", Bytes{'h', 'i'});
    ddd::Log log(false);
    const ddd::sig::RootKeys keys = ddd::sig::loadRootKeys(dir.string(), log);
    ddtest::LogLines lines{log.lines()};
    ASSERT_TRUE(keys.gen1);
    EXPECT_EQ(keys.gen1->modulus, h.root1.n);
    ASSERT_EQ(keys.gen2.size(), 2u) << lines.log();
    // The letters in front of the file names fix the expected order: the root is entry 0 and the
    // link key entry 1.
    EXPECT_EQ(keys.gen2[1].point, link.point);
    EXPECT_TRUE(lines.logged("warn", "c-msca.bin not used: it is not a European root")) << lines.log();
    EXPECT_TRUE(lines.logged("warn", "d-readme.txt not used")) << lines.log();

    ddd::Log empty(false);
    // A missing folder must give an empty set of keys and no exception.
    EXPECT_TRUE(ddd::sig::loadRootKeys((dir / "nothing-here").string(), empty).empty());
    fs::remove_all(dir);
}

// ---- signed synthetic cards ----

const pki::Hierarchy& cardKeys() {
    // Made once and shared, because the certificates in a signed card verify only under the roots
    // of the hierarchy that issued them. A second instance would have different keys.
    static const pki::Hierarchy h(ddd::sig::kDriverCardSign);
    return h;
}

// Rebuilds a synthetic card with real signatures. Whatever signatures and certificates it had are
// dropped, each signed block gets a fresh signature right behind it, and the certificates go to
// the end. A decoder can therefore judge a block only after it has read on to the certificates.
Bytes signCard(const Bytes& file, const pki::Hierarchy& h) {
    std::vector<Tlv> out;
    bool gen2 = false;
    for (const Tlv& t : cardtest::splitTlvs(file)) {
        // Appendix 1 and 3 mark signatures, and identifiers from 0xC100 to 0xC1FF are
        // certificates: 0xC108 & 0xFF00 gives 0xC100.
        if (t.appendix == 1 || t.appendix == 3 || (t.fid & 0xFF00) == 0xC100) continue;
        out.push_back(t);
        // Blocks outside the signed set are copied through without a signature and must not get a
        // "verified" flag later.
        if (!ddd::isSignedCardFid(t.fid)) continue;
        gen2 = gen2 || t.appendix == 2;
        // The signature keeps the identifier of its data and takes the next appendix: 0 becomes 1
        // with RSA, 2 becomes 3 with elliptic curves.
        out.push_back({t.fid, uint8_t(t.appendix + 1),
                       t.appendix == 0 ? pki::gen1Sign(h.eqt1, t.value.data(), t.value.size())
                                       : pki::ecSign(h.eqt2, t.value)});
    }
    out.push_back({0xC100, 0, h.eqt1Cert});
    out.push_back({0xC108, 0, h.ms1Cert});
    // The second pair of certificates is added only if a signed second-generation block was seen.
    // A first-generation card holds just the first pair.
    if (gen2) {
        out.push_back({0xC101, 2, h.eqt2Cert});
        out.push_back({0xC108, 2, h.ms2Cert});
    }
    return cardtest::joinTlvs(out);
}

Bytes signedCard(int generation) {
    // A small description is enough: one licence and one day with a single activity change. The
    // card writer fills in the remaining blocks.
    kv::Record desc{{"generation", generation},
                    {"licence", kv::Record{{"number", "B1234567"}}},
                    {"days", kv::List{kv::Record{{"date", "2024-03-04"},
                                                 {"changes", kv::List{kv::Record{{"min", 0}, {"act", "rest"}}}}}}}};
    return signCard(cardtest::synthCard(desc), cardKeys());
}

struct Decoded : ddtest::LogLines {
    bool ok = false;
    kv::Record out;
};

// Decodes with the given roots and keeps the log lines, which would otherwise go with the local
// log.
Decoded decodeCard(const Bytes& in, const ddd::sig::RootKeys& keys) {
    Decoded d;
    ddd::Log log(false);
    d.ok = ddd::decodeCard(in, d.out, log, keys);
    d.lines = log.lines();
    return d;
}

// Keys of the blocks with "verified", split by its value.
std::pair<std::vector<std::string>, std::vector<std::string>> flags(const kv::Record& out) {
    std::vector<std::string> yes, no;
    for (const auto& [k, v] : out) {
        // Brings both shapes into one loop. A single record is wrapped in a one-element list, a
        // list is used as it is, and for other values the loop sees an empty list.
        const kv::Value* items = &v;
        kv::List one;
        if (v.isRecord()) {
            one.push_back(v);
            items = nullptr;
        }
        const kv::List& list = items ? (v.isList() ? v.asList() : one) : one;
        for (size_t i = 0; i < list.size(); ++i) {
            if (!list[i].isRecord() || !list[i].asRecord().has("verified")) continue;
            // Only real list elements get an index, so the wrapped single record keeps its plain
            // key instead of ending in "[0]".
            const std::string name = v.isList() ? k + "[" + std::to_string(i) + "]" : k;
            (list[i].asRecord().at("verified").isBool() && list[i].asRecord().at("verified").asBool() ? yes : no)
                .push_back(name);
        }
    }
    return {yes, no};
}

TEST(CardSignatures, SignedSyntheticCardVerifiesEveryBlock) {
    for (int gen : {1, 2}) {
        SCOPED_TRACE(gen);
        const Decoded d = decodeCard(signedCard(gen), cardKeys().roots());
        ASSERT_TRUE(d.ok) << d.log();
        const auto [yes, no] = flags(d.out);
        // The message calls no.front() only if the check fails, when the vector is not empty.
        EXPECT_TRUE(no.empty()) << no.front() << "\n" << d.log();
        // A lower bound, so that a card whose blocks carry no flags at all cannot pass just
        // because none of them is false.
        EXPECT_GE(yes.size(), 10u);
        EXPECT_FALSE(d.logged("warn", "signature")) << d.log();
        // Never signed, so no signature result at all.
        ASSERT_TRUE(d.out.at("card_icc_identification_1").isRecord());
        EXPECT_FALSE(d.out.at("card_icc_identification_1").asRecord().has("verified"));
        // Without keys nothing is checked and nothing is claimed.
        const Decoded plain = decodeCard(signedCard(gen), {});
        // With an empty set of roots, no block may come out as verified. The absence of keys also
        // must not be reported as a signature problem.
        EXPECT_TRUE(flags(plain.out).first.empty());
        EXPECT_FALSE(plain.logged("warn", "signature")) << plain.log();
    }
}

// Runs the same eight changes for each generation. A damaged block or signature may affect only
// that block, while a damaged chain must take down the whole generation.
TEST(CardSignatures, ChangedBytesTurnTheirFlagsFalse) {
    const pki::Hierarchy other(ddd::sig::kDriverCardSign, "B");
    // Another card of the same authority: its certificate is sound, but not the signer's.
    const pki::RsaKey otherCard1 = pki::makeRsa("CARD1B");
    // Fresh keys that the same member state certifies further down, as it would for a second card.
    const pki::EcKey otherCard2 = pki::makeEc(Curve::BrainpoolP256r1, "CARD2B");
    for (int gen : {1, 2}) {
        SCOPED_TRACE(gen);
        // The appendix of data and signature: 0 and 1 for the first generation, 2 and 3 for the
        // second. The certificates of a generation carry the same appendix as its data.
        const uint8_t data = gen == 1 ? 0 : 2, sig = data + 1;
        const std::string g = gen == 1 ? "_1" : "_2";
        const uint16_t eqtFid = gen == 1 ? 0xC100 : 0xC101;
        // This certificate passes the chain check, so only the comparison with the data signatures
        // can reveal the exchange. That is why its case expects "signature mismatch" and not a
        // certificate failure.
        const Bytes movedCert = gen == 1 ? pki::gen1Certificate(otherCard1, cardKeys().ms1)
                                         : pki::cvCertificate(otherCard2, ddd::sig::kDriverCardSign, cardKeys().ms2);
        // The change works on the split blocks, which lets a case remove a block as well as alter
        // one. The removals subtract t.data() from the pointer that findTlv returns to get the
        // index to erase.
        struct Case {
            const char* name;
            std::function<void(std::vector<Tlv>&)> change;
            ddd::sig::RootKeys keys;
            std::vector<std::string> unverified;  // empty: every signed block
            std::string warning;
        } cases[] = {
            {"one byte of signed data",
             [&](auto& t) { cardtest::findTlv(t, 0x0504, data)->value[200] ^= 0x01; },
             cardKeys().roots(), {"card_driver_activity" + g},
             "signature of card_driver_activity" + g + " not verified: signature mismatch"},
            {"one byte of a signature",
             [&](auto& t) { cardtest::findTlv(t, 0x0502, sig)->value[10] ^= 0x01; },
             cardKeys().roots(), {"card_event_data" + g}, "signature of card_event_data" + g + " not verified"},
            {"a signature removed",
             [&](auto& t) { t.erase(t.begin() + (cardtest::findTlv(t, 0x0520, sig) - t.data())); },
             cardKeys().roots(), {"card_identification_and_driver_card_holder_identification" + g},
             "not verified: no signature follows its data"},
            {"one byte of the card certificate",
             [&](auto& t) { cardtest::findTlv(t, eqtFid, data)->value[60] ^= 0x01; },
             cardKeys().roots(), {}, "the equipment certificate does not verify"},
            {"one byte of the member-state certificate",
             [&](auto& t) { cardtest::findTlv(t, 0xC108, data)->value[60] ^= 0x01; },
             cardKeys().roots(), {}, "the member-state certificate does not verify"},
            {"the certificate of another card",
             [&](auto& t) { cardtest::findTlv(t, eqtFid, data)->value = movedCert; },
             cardKeys().roots(), {}, "not verified: signature mismatch"},
            {"the certificates removed",
             [&](auto& t) { t.erase(t.begin() + (cardtest::findTlv(t, 0xC108, data) - t.data())); },
             cardKeys().roots(), {}, "the download holds no member-state certificate"},
            {"the wrong root", [](auto&) {}, other.roots(), {}, "does not verify under the root key"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Every case starts from a newly signed card, and joining the blocks afterwards writes
            // headers that fit the changed list.
            auto tlvs = cardtest::splitTlvs(signedCard(gen));
            c.change(tlvs);
            const Decoded d = decodeCard(cardtest::joinTlvs(tlvs), c.keys);
            ASSERT_TRUE(d.ok) << d.log();
            const auto [yes, no] = flags(d.out);
            // For a broken chain the loop demands that a verified name ends in "_1" exactly when
            // the second generation was damaged. With gen 1 such a name is a failure; with gen 2
            // it is the only kind allowed. An empty yes would pass unnoticed, so some block must
            // also be unverified.
            if (c.unverified.empty()) {
                // Every block of this generation; the other application keeps its own chain.
                for (const std::string& k : yes) EXPECT_EQ(k.size() > 2 && k.compare(k.size() - 2, 2, "_1") == 0, gen == 2) << k;
                EXPECT_FALSE(no.empty());
            } else {
                // An exact comparison: the named block is the only one to lose its flag, and
                // blocks of the other generation keep theirs.
                EXPECT_EQ(no, c.unverified) << d.log();
            }
            EXPECT_TRUE(d.logged("warn", c.warning)) << d.log();
        }
    }
}

// ---- signed synthetic units ----

const pki::Hierarchy& unitKeys() {
    // One shared hierarchy for units, for the same reason as cardKeys() but with certificates of
    // the unit's signing kind.
    static const pki::Hierarchy h(ddd::sig::kVuSign);
    return h;
}

Bytes unsignedUnit(const char* generation) {
    // The generation is pasted in as a JSON value. The caller therefore passes 2v2 with its own
    // quotes, while 1 and 2 go in as numbers.
    std::string d = std::string("{\"generation\":") + generation +
                    R"(,"vehicle":{"vin":"VIN0000000000001","registration":"CA1234AB","nation":7},"days":[)";
    for (int i = 0; i < 3; ++i)
        d += std::string(i ? "," : "") + R"({"date":"2024-03-0)" + std::to_string(4 + i) +
             R"(T23:59:59Z","odometer":1000,"changes":[{"min":0,"act":"rest"},{"min":600,"act":"drive"}]})";
    d += R"(],"technical":{"manufacturer":"M","calibrations":[{"purpose":1,"w":8000}]}})";
    // The three days run from 2024-03-04 to 2024-03-06, so the day changed later has an intact
    // neighbour on either side.
    return ddtest::synthesize(synth::writeVu, ddtest::json(d));
}

std::vector<ddd::vu::Transfer> transfersOf(const Bytes& file) {
    kv::Record out;
    ddd::Log log(false);
    std::vector<ddd::vu::Transfer> ts;
    EXPECT_TRUE(ddd::vu::readVuDownload(file, out, log, &ts));
    return ts;
}

// Puts the hierarchy's certificates into the overview and signs every transfer in place.
Bytes signUnit(Bytes file, const pki::Hierarchy& h) {
    // Overwrites bytes without moving any, so the transfer offsets remain right. The new content
    // must be as long as the room the writer left for it.
    auto put = [&](size_t at, const Bytes& b) {
        EXPECT_LE(at + b.size(), file.size());
        std::copy(b.begin(), b.end(), file.begin() + long(at));
    };
    for (const ddd::vu::Transfer& t : transfersOf(file)) {
        if (t.trep == ddd::vu::kOverview1) {
            // Behind the two bytes that open the transfer lie the member-state certificate and
            // then the unit's, 194 bytes each.
            put(t.offset + 2, h.ms1Cert);
            put(t.offset + 2 + 194, h.eqt1Cert);
        } else if (t.trep == ddd::vu::kOverview2 || t.trep == ddd::vu::kOverview2v2) {
            // Two one-record arrays of 205 bytes: member state, then the unit.
            EXPECT_EQ(h.ms2Cert.size(), 205u);
            // Each array starts with a five-byte header. The member-state certificate thus begins
            // 2 + 5 = 7 bytes into the transfer and the unit's at 7 + 205 + 5 = 217.
            put(t.offset + 2 + 5, h.ms2Cert);
            put(t.offset + 2 + 5 + 205 + 5, h.eqt2Cert);
        }
    }
    for (const ddd::vu::Transfer& t : transfersOf(file)) {
        // An empty signature range means a transfer without a signature, such as the interface
        // version; there is no room to write one.
        if (t.signatureEnd == t.signatureBegin) continue;
        const uint8_t* data = file.data() + t.signedBegin;
        const size_t size = t.signedEnd - t.signedBegin;
        // Transfer codes below 0x20 are first generation and get an RSA signature, as for 0x02.
        // Higher ones such as 0x32 are signed with the elliptic-curve key.
        put(t.signatureBegin, t.trep < 0x20 ? pki::gen1Sign(h.eqt1, data, size) : pki::ecSign(h.eqt2, data, size));
    }
    return file;
}

Decoded decodeUnit(const Bytes& in, const ddd::sig::RootKeys& keys) {
    Decoded d;
    ddd::Log log(false);
    d.ok = ddd::decodeVu(in, d.out, log, keys);
    d.lines = log.lines();
    return d;
}

// Checks an intact unit of each generation first, then four variations of it. The intact run
// matters because a flag that was false from the start would prove nothing about the changed byte.
TEST(UnitSignatures, EveryTransferVerifiesAndAChangedByteShows) {
    for (const char* gen : {"1", "2", "\"2v2\""}) {
        SCOPED_TRACE(gen);
        const Bytes file = signUnit(unsignedUnit(gen), unitKeys());
        const std::vector<ddd::vu::Transfer> ts = transfersOf(file);
        const std::string suffix = std::string(gen) == "1" ? "_1" : std::string(gen) == "2" ? "_2" : "_2_v2";
        const Decoded good = decodeUnit(file, unitKeys().roots());
        ASSERT_TRUE(good.ok) << good.log();
        const auto [yes, no] = flags(good.out);
        EXPECT_TRUE(no.empty()) << no.front() << "\n" << good.log();
        // Each signed transfer must yield exactly one flagged block, so the number of flags
        // follows from the number of transfers.
        EXPECT_EQ(yes.size(), ts.size() - (suffix == "_2_v2" ? 1 : 0));  // the interface version carries no signature

        const ddd::vu::Transfer* day2 = nullptr;
        const ddd::vu::Transfer* overview = nullptr;
        int days = 0;
        for (const auto& t : ts) {
            // The counter rises only for activity transfers, as && stops before ++days for others.
            // The test for 2 succeeds once, on the second day, which has index 1 in the output
            // list.
            if (ddd::vu::isListTrep(t.trep) && std::string(ddd::vu::trepKey(t.trep)).rfind("vu_activities", 0) == 0 &&
                ++days == 2)
                day2 = &t;
            // What is neither a list nor the interface version is the overview. The pointer refers
            // into ts, which stays unchanged for the rest of the round.
            if (!ddd::vu::isListTrep(t.trep) && t.trep != ddd::vu::kInterfaceVersion) overview = &t;
        }
        ASSERT_TRUE(day2 && overview);
        const pki::Hierarchy other(ddd::sig::kVuSign, "B");
        // A case is a single byte offset together with the roots to decode with. The certificates
        // lie in front of the overview's signed range, which is why an offset below signedBegin
        // reaches the unit certificate.
        struct Case {
            const char* name;
            size_t at;
            ddd::sig::RootKeys keys;
            std::vector<std::string> unverified;  // empty: all
            std::string warning;
        } cases[] = {
            {"a byte of the second day", day2->signedBegin + 6, unitKeys().roots(), {"vu_activities" + suffix + "[1]"},
             "signature of vu_activities" + suffix + "[1] (offset " + std::to_string(day2->offset) +
                 ") not verified: signature mismatch"},
            {"a byte of the overview's signature", overview->signatureBegin + 3, unitKeys().roots(),
             {"vu_overview" + suffix}, "signature of vu_overview" + suffix},
            {"a byte of the unit certificate", overview->signedBegin - 40, unitKeys().roots(), {},
             "unit signatures not verified, the equipment certificate does not verify"},
            {"the wrong root", file.size(), other.roots(), {}, "root key"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Bytes changed = file;
            // The wrong-root case uses file.size() as its offset, which lies just past the end.
            // The comparison then leaves the file unchanged, and only the keys differ.
            if (c.at < changed.size()) changed[c.at] ^= 0x01;
            const Decoded d = decodeUnit(changed, c.keys);
            ASSERT_TRUE(d.ok) << d.log();
            const auto [y, n] = flags(d.out);
            // A broken chain leaves no key to check with, so none of the unit's transfers may be
            // verified. Otherwise exactly the named block is affected.
            if (c.unverified.empty())
                EXPECT_TRUE(y.empty()) << y.front();
            else
                EXPECT_EQ(n, c.unverified) << d.log();
            EXPECT_TRUE(d.logged("warn", c.warning)) << d.log();
        }
    }
}

}  // namespace

namespace {

// Our own modular exponentiation (the RSA public operation on Windows) against OpenSSL's.
TEST(ModPow, AgreesWithOpenSsl) {
    BN_CTX* ctx = BN_CTX_new();
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // The last ten rounds go from 520 to 1024 bits in steps of 56. A length of 520 bits is 65
        // bytes, which fills neither 32-bit nor 64-bit words evenly.
        const int bits = round < 30 ? 1024 : 520 + 56 * (round - 30);  // also lengths that are no whole words
        BIGNUM *n = BN_new(), *e = BN_new(), *x = BN_new(), *r = BN_new();
        // The top bit is set so that the modulus really has the chosen length, and the bottom bit
        // because modPow accepts only odd moduli.
        BN_rand(n, bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD);
        // Every third round uses the common RSA exponent 65537. The others take a random one of up
        // to 64 bits, which exercises many more multiplications.
        if (round % 3 == 0)
            BN_set_word(e, 65537);
        else
            BN_rand(e, 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
        // Gives a base from 0 up to n - 1, the range that modPow accepts.
        BN_rand_range(x, n);
        BN_mod_exp(r, x, e, n, ctx);
        const size_t len = size_t(BN_num_bytes(n));
        // Modulus and base share one length, and the exponent has eight bytes whatever its value,
        // so 65537 is passed with zero bytes in front.
        const Bytes nb = pki::bnBytes(n, len), eb = pki::bnBytes(e, 8), xb = pki::bnBytes(x, len);
        const auto ours = ddd::crypto::modPow(nb, eb, xb.data(), xb.size());
        ASSERT_TRUE(ours);
        // The comparison covers the length too: the result must be as long as the modulus, with
        // leading zeros kept.
        EXPECT_EQ(*ours, pki::bnBytes(r, len));
        // Not below the modulus, or an even modulus: refused.
        EXPECT_FALSE(ddd::crypto::modPow(nb, eb, nb.data(), nb.size()));
        Bytes even = nb;
        // The bytes are big-endian, so the last one holds the lowest bit. Clearing it turns the
        // odd n into n - 1.
        even.back() &= 0xFE;
        EXPECT_FALSE(ddd::crypto::modPow(even, eb, xb.data(), xb.size()));
        BN_free(n);
        BN_free(e);
        BN_free(x);
        BN_free(r);
    }
    BN_CTX_free(ctx);
}

}  // namespace
