// SHA-1 digests (FIPS 180-1), used to check description files against the
// hash a device publishes.
#pragma once

#include <cstdint>
#include <string>

namespace zk {

class CSHA1 {
public:
    static constexpr unsigned kDigestSize = 20;

    CSHA1() { reset(); }

    // Starts a new message.
    void reset();
    // Adds `length` bytes to the message.
    void update(const void* data, uint32_t length);
    // Pads the message, stores the digest and clears the running state; a
    // further message starts with reset().
    void final();
    // Copies the digest of the last final(); false for a null target.
    bool getDigest(unsigned char* target) const;

    // The digest as 40 lower-case hexadecimal characters.
    std::string getDigestHex() const;

private:
    void transform(const unsigned char* block);

    uint32_t state_[5];
    uint32_t countLow_;  // message length in bits, low half
    uint32_t countHigh_; // and high half
    unsigned char buffer_[64];
    unsigned char digest_[kDigestSize] = {};
    uint32_t schedule_[16];
};

} // namespace zk
