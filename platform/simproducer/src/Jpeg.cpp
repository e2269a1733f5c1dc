#include "Jpeg.h"

#include <cstdio>
#include <cstring>

namespace zksim {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void Marker(std::vector<uint8_t>& out, uint8_t code) {
    out.push_back(0xFF);
    out.push_back(code);
}

// A Huffman table with a single symbol (0) coded by the one-bit code "0":
// a mid-grey image has only zero DC differences and end-of-block codes.
void SingleSymbolTable(std::vector<uint8_t>& out, uint8_t tableClassAndId) {
    Marker(out, 0xC4);
    Put16(out, 2 + 1 + 16 + 1);
    out.push_back(tableClassAndId);
    out.push_back(1); // one code of length 1
    for (int i = 1; i < 16; ++i)
        out.push_back(0);
    out.push_back(0); // the symbol: DC category 0, or AC end of block
}

} // namespace

std::vector<uint8_t> FrameJpeg(uint64_t frameNumber) {
    std::vector<uint8_t> out;
    Marker(out, 0xD8); // SOI
    char comment[40];
    const int n =
        std::snprintf(comment, sizeof comment, "frame=%llu", static_cast<unsigned long long>(frameNumber));
    Marker(out, 0xFE); // COM
    Put16(out, uint32_t(2 + n));
    out.insert(out.end(), comment, comment + n);
    Marker(out, 0xDB); // DQT: table 0, all ones
    Put16(out, 2 + 1 + 64);
    out.push_back(0);
    out.insert(out.end(), 64, 1);
    Marker(out, 0xC0); // SOF0: 8 bits, 16 x 16, one component
    Put16(out, 11);
    out.push_back(8);
    Put16(out, kJpegSide);
    Put16(out, kJpegSide);
    out.push_back(1);
    out.push_back(1);             // component 1
    out.push_back(0x11);          // no subsampling
    out.push_back(0);             // quantisation table 0
    SingleSymbolTable(out, 0x00); // DC table 0
    SingleSymbolTable(out, 0x10); // AC table 0
    Marker(out, 0xDA);            // SOS
    Put16(out, 8);
    out.push_back(1);
    out.push_back(1);
    out.push_back(0x00); // DC 0, AC 0
    out.push_back(0);
    out.push_back(63);
    out.push_back(0);
    // Four blocks, each a zero DC difference ("0") and end of block ("0").
    out.push_back(0x00);
    Marker(out, 0xD9); // EOI
    return out;
}

} // namespace zksim
