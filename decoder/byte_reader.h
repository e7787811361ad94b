// Bounds-checked big-endian reader over a byte span. Every read past the end
// throws ReadError, so a truncated or hostile file can never be read out of
// bounds; the readers above catch it per block and report the block.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ddd {

using Bytes = std::vector<uint8_t>;

class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit ByteReader(const Bytes& b) : data_(b.data()), size_(b.size()) {}

    size_t pos() const { return pos_; }
    size_t size() const { return size_; }
    size_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ >= size_; }
    const uint8_t* data() const { return data_; }

    void need(size_t n) const {
        if (n > remaining())
            throw ReadError("truncated data: need " + std::to_string(n) + " bytes at offset " +
                            std::to_string(pos_) + ", have " + std::to_string(remaining()));
    }
    void skip(size_t n) {
        need(n);
        pos_ += n;
    }
    void seek(size_t p) {
        if (p > size_) throw ReadError("seek past end: " + std::to_string(p));
        pos_ = p;
    }

    uint8_t u8() {
        need(1);
        return data_[pos_++];
    }
    uint16_t u16() { return uint16_t(uint_n(2)); }
    uint32_t u24() { return uint32_t(uint_n(3)); }
    uint32_t u32() { return uint32_t(uint_n(4)); }
    uint64_t uint_n(size_t n) {
        need(n);
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = (v << 8) | data_[pos_ + i];
        pos_ += n;
        return v;
    }
    // Peek without moving; throws when out of range.
    uint8_t peek8(size_t offset = 0) const {
        need(offset + 1);
        return data_[pos_ + offset];
    }

    Bytes bytes(size_t n) {
        need(n);
        Bytes b(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return b;
    }
    std::string_view view(size_t n) {
        need(n);
        std::string_view v(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return v;
    }
    // A reader over the next n bytes; this reader moves past them.
    ByteReader sub(size_t n) {
        need(n);
        ByteReader r(data_ + pos_, n);
        pos_ += n;
        return r;
    }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
};

}  // namespace ddd
