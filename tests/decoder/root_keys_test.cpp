// The second-generation roots of a keys folder, checked on first use: what a
// damaged root certificate does to a chain, and copies that add keys.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "test_pki.h"

namespace {

using pki::Bytes;
namespace fs = std::filesystem;

// Loads root certificates from a temporary folder and looks at which second-generation keys remain
// once they are used. A KeysFolder has to be filled before loadRootKeys is given its path, and its
// destructor deletes the tree again. The first test takes the loaded keys through gen2Signer with
// a card chain; the second compares a RootKeys with an extended copy.
struct KeysFolder {
    fs::path dir = fs::temp_directory_path() /
                   ("kv-roots-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    std::to_string(std::rand()));
    KeysFolder() { fs::create_directories(dir / "pks2"); }
    ~KeysFolder() { fs::remove_all(dir); }
    void write(const std::string& name, const Bytes& b) const {
        // Binary mode keeps line-end translation away from the certificate bytes; the stream
        // closes on return, so the file is complete before a load.
        std::ofstream f(dir / "pks2" / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
};

TEST(Gen2Roots, ADamagedRootIsRefusedWhenAChainNeedsIt) {
    const pki::Hierarchy h(ddd::sig::kDriverCardSign);
    Bytes root = pki::cvCertificate(h.root2, ddd::sig::kErca, h.root2);
    struct Case {
        const char* name;
        bool damaged;
        std::string why;  // empty: the chain holds
    } cases[] = {
        {"sound root", false, ""},
        {"root whose own signature is changed", true, "root certificate a-root.bin not used: its signature does not verify"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeysFolder folder;
        Bytes file = root;
        // One flipped bit leaves the length and the earlier fields as they were, so only the check
        // of the signature can fail.
        if (c.damaged) file[file.size() - 5] ^= 0x01;  // inside the signature r || s
        folder.write("a-root.bin", file);
        ddd::Log log(false);
        const ddd::sig::RootKeys keys = ddd::sig::loadRootKeys(folder.dir.string(), log);
        // Holds for the damaged root too: loading does not refuse it, the chain below does.
        ASSERT_FALSE(keys.empty());
        const ddd::sig::Signer s = ddd::sig::gen2Signer(keys, {}, {h.ms2Cert.data(), h.ms2Cert.size()},
                                                        {h.eqt2Cert.data(), h.eqt2Cert.size()},
                                                        {ddd::sig::kDriverCardSign});
        EXPECT_EQ(bool(s.key), c.why.empty()) << s.why;
        // An empty why is found in any text, so for the sound root the check of s.key decides.
        EXPECT_NE(s.why.find(c.why), std::string::npos) << s.why;
        EXPECT_EQ(keys.gen2.size(), c.damaged ? 0u : 1u);
    }
}

TEST(Gen2Roots, ACopyThatAddsAKeyLeavesTheOriginal) {
    const pki::Hierarchy h(ddd::sig::kDriverCardSign);
    const pki::EcKey other = pki::makeEc(pki::Curve::NistP256, "OTHER");
    KeysFolder folder;
    folder.write("a-root.bin", pki::cvCertificate(h.root2, ddd::sig::kErca, h.root2));
    ddd::Log log(false);
    const ddd::sig::RootKeys loaded = ddd::sig::loadRootKeys(folder.dir.string(), log);
    // Copied before gen2 of loaded is read: the root from the folder must still appear in the
    // copy, ahead of the added key.
    ddd::sig::RootKeys copy = loaded;
    copy.gen2.push_back(other.publicKey());
    ASSERT_EQ(copy.gen2.size(), 2u);
    EXPECT_EQ(copy.gen2[0].point, h.root2.point);
    EXPECT_EQ(copy.gen2[1].point, other.point);
    EXPECT_EQ(loaded.gen2.size(), 1u);

    const ddd::sig::RootKeys none;
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none.gen2.empty());
}

}  // namespace
