/*
 * Walks a second-generation transfer array by array until its signature array, or until another
 * transfer begins. readArrayHeader and decodeArray take turns on the same reader, and the key that
 * decodeArray returns decides where the value lands. The signed range in t is settled along the
 * way, so the positions must be taken before and after the decoding as they are.
 */
#include "decoder/vu_gen2.h"

#include "decoder/decode.h"
#include "decoder/vu_record_array.h"

namespace ddd::vu {

namespace {

bool isCertificateType(uint8_t type) { return type == 0x04 || type == 0x0F; }

// The next transfer starts here: a transfer whose signature array is missing.
bool atNextTransfer(const ByteReader& r) {
    // No known record type is 0x76, so an array that decodeArray could read is not mistaken for a
    // transfer.
    return r.remaining() >= 2 && r.peek8() == 0x76 && isKnownTrep(r.peek8(1));
}

}  // namespace

void readGen2Transfer(uint8_t trep, ByteReader& r, JsonOut& w, Log& log, Transfer& t) {
    JsonFields o;
    // The overview's signature leaves out its leading certificate arrays.
    bool leadingCertificates = trep == kOverview2 || trep == kOverview2v2;
    t.signedBegin = r.pos();
    for (;;) {
        if (r.atEnd())
            throw ReadError("transfer 0x" + hex2(trep) + " ends at offset " + std::to_string(r.pos()) +
                            " without its signature");
        if (atNextTransfer(r)) {
            log.warn("transfer 0x" + hex2(trep) + " at offset " + std::to_string(t.offset) +
                     " has no signature array");
            // An empty signature range at the end of the data stands for the missing signature.
            t.signedEnd = t.signatureBegin = t.signatureEnd = r.pos();
            break;
        }
        const ArrayHeader h = readArrayHeader(r);
        const bool signature = h.type == kSignatureRecordType;
        if (signature) {
            // The signature array's five-byte header belongs to neither range: with the header at
            // 1000, the signed data end at 1000 and the signature begins at 1005.
            t.signedEnd = h.offset;
            t.signatureBegin = r.pos();
        }
        JsonOut value;
        const std::string key = decodeArray(h, r, value, log);
        // The first array that is no certificate clears the flag for good, so a certificate
        // further on stays inside the signed data.
        if (leadingCertificates && isCertificateType(h.type))
            t.signedBegin = r.pos();
        else
            leadingCertificates = false;
        // An empty key means the array was skipped; r is already past it.
        if (!key.empty()) {
            if (o.has(key))
                log.warn("second " + key + " in transfer 0x" + hex2(trep) + " at offset " +
                         std::to_string(h.offset) + " ignored");
            else
                o.add(key) = std::move(value);
        }
        if (signature) {
            t.signatureEnd = r.pos();
            break;
        }
    }
    o.writeTo(w, "verified");
}

}  // namespace ddd::vu
