// Certificates and signatures of tachograph downloads.
//
// First generation: RSA keys of 1024 bits. A certificate is 194 bytes,
// Sign (128) || Cn' (58) || CAR (8); opening Sign with the issuer's key gives
// '6A' || Cr' (106) || SHA-1(Cr' || Cn') (20) || 'BC', and Cr' || Cn' is the
// content CPI || CAR || CHA || EOV || CHR || n (128) || e (8). Data
// signatures are PKCS #1 v1.5 blocks over SHA-1.
//
// Second generation: card-verifiable certificates in BER-TLV,
//   7F21 { 7F4E body { 5F29 CPI, 42 CAR, 5F4C CHA, 7F49 { 06 curve, 86 point },
//                      5F20 CHR, 5F25 effective, 5F24 expiry },
//          5F37 signature r || s }
// signed over the encoded body (tag and length included) with ECDSA and the
// hash that goes with the issuer's curve; data signatures likewise with the
// signer's curve.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decoder/crypto.h"

namespace ddd::sig {

using Bytes = std::vector<uint8_t>;

// A key that checks signatures, named by its 8-byte reference (the key
// identifier of the first generation, the holder reference of the second).
struct PublicKey {
    Bytes reference;
    bool ec = false;
    Bytes modulus, exponent;  // first generation
    crypto::Curve curve = crypto::Curve::BrainpoolP256r1;
    Bytes point;              // second generation: 04 || x || y
};

// Equipment types in the holder authorisation of second-generation certificates.
enum EquipmentType : int {
    kErca = 13, kMsca = 14, kDriverCardSign = 17, kWorkshopCardSign = 18, kVuSign = 19,
};

constexpr size_t kGen1CertificateSize = 194;
constexpr size_t kGen1SignatureSize = 128;

std::string hexBytes(const Bytes& b);

// The European first-generation key as distributed: key identifier (8),
// modulus (128), exponent (8).
bool readGen1RootKey(const Bytes& file, PublicKey& out, std::string& why);

// Verifies a first-generation certificate under the issuer's key and returns
// the key it certifies.
bool unwrapGen1Certificate(const uint8_t* cert, size_t size, const PublicKey& issuer, PublicKey& out,
                           std::string& why);

// The certification authority reference a first-generation certificate names.
Bytes gen1CertificateAuthority(const uint8_t* cert, size_t size);

bool verifyGen1Signature(const PublicKey& key, const uint8_t* data, size_t size, const uint8_t* sig,
                         size_t sigSize, std::string& why);

struct CvCertificate {
    Bytes body;  // the encoded body, tag and length included
    Bytes car, cha, chr;
    uint32_t effective = 0, expiry = 0;
    PublicKey key;  // key.reference is the holder reference
    Bytes signature;
    int equipmentType() const { return cha.size() == 7 ? cha[6] : -1; }
};

// Reads the certificate at the start of the bytes (trailing padding is
// ignored); false with the reason when it is not a usable certificate.
bool parseCvCertificate(const uint8_t* p, size_t size, CvCertificate& out, std::string& why);

// The certificate's signature checked under the issuer's key.
bool verifyCvCertificate(const CvCertificate& cert, const PublicKey& issuer, std::string& why);

bool verifyGen2Signature(const PublicKey& key, const uint8_t* data, size_t size, const uint8_t* sig,
                         size_t sigSize, std::string& why);

crypto::Hash hashFor(crypto::Curve c);

}  // namespace ddd::sig
