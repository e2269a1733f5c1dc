/*
 * Recolours an image inside its own buffer and hands the same image on as the result. DoExecute
 * copies the double matrix into a float one arranged for the channel order in memory, then picks
 * the IPP call that fits the pixel format. Each output pixel depends only on the input pixel at
 * the same place, so the lines can be worked on in separate blocks. AllocateMatrix stands apart
 * from the filter and shares no state with it.
 */
#include "filters/FltColorTwist.h"

#include "driver/ImageBufferPixelFormat.h"
#include "ipp/ipp.h"

namespace zk {

CFltColorTwist::CFltColorTwist()
    : CFltBase("ColorTwist", false) {
    for (int format :
         {ibpfMono8, ibpfMono10, ibpfMono12, ibpfMono12Packed_V1, ibpfMono12Packed_V2, ibpfMono14, ibpfMono16,
          ibpfBGR888Packed, ibpfRGB888Packed, ibpfRGBx888Packed, ibpfRGB101010Packed, ibpfRGB121212Packed,
          ibpfRGB141414Packed, ibpfRGB161616Packed, ibpfRGB888Planar, ibpfRGBx888Planar})
        AddSupportedFormat(format);
    // With these zeros an RGB image comes out black, so the matrix has to be written before the
    // first request.
    for (auto& row : matrix)
        for (double& m : row)
            m = 0.0;
}

CImageLayout2D* CFltColorTwist::DoExecute(CDriver*, CProcHead*, CImageLayout2D* input) {
    static const char* const kFunction = "zk::CFltColorTwist::DoExecute";
    const int pitch = input->GetLinePitch(0);
    const int format = input->GetPixelFormat();
    const int width = input->GetWidth();
    const int height = input->GetHeight();

    Ipp32f twist[3][4];
    // IPP applies row and column 0 to the first channel in memory, which is red here but index 2
    // in the matrix. Rows and colour columns are therefore both reversed: twist[0][2] takes
    // matrix[2][0], the weight of blue for red. The offset stays in column 3 and only changes row.
    const bool mirrored = format == ibpfBGR888Packed;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            twist[i][j] = static_cast<Ipp32f>(mirrored ? matrix[2 - i][2 - j] : matrix[i][j]);
        twist[i][3] = static_cast<Ipp32f>(mirrored ? matrix[2 - i][3] : matrix[i][3]);
    }

    unsigned char* data = input->GetBufferPointer();
    switch (format) {
    case ibpfMono8:
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14:
    case ibpfMono16:
    case ibpfMono12Packed_V1:
    case ibpfMono12Packed_V2:
        break;
    case ibpfRGB888Packed:
    case ibpfBGR888Packed:
        ForEachLineBlock(kFunction, width, height, [&](int first, int lines) {
            return Ipp(ippiColorTwist32f_8u_C3IR(data + static_cast<std::ptrdiff_t>(first) * pitch, pitch,
                                                 {width, lines}, twist),
                       "ippiColorTwist32f_8u_C3IR");
        });
        break;
    case ibpfRGBx888Packed:
        // The AC4 variant leaves the fourth sample of each pixel as it was.
        ForEachLineBlock(kFunction, width, height, [&](int first, int lines) {
            return Ipp(ippiColorTwist32f_8u_AC4IR(data + static_cast<std::ptrdiff_t>(first) * pitch, pitch,
                                                  {width, lines}, twist),
                       "ippiColorTwist32f_8u_AC4IR");
        });
        break;
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed: {
        // IPP saturates only at 65535, so narrower depths need a clamp of their own; a depth of 10
        // gives a max of 1023.
        const bool limit = format != ibpfRGB161616Packed;
        const auto max = static_cast<Ipp16u>((1 << CImageLayout2D::GetChannelBitDepth(format)) - 1);
        ForEachLineBlock(kFunction, width, height, [&](int first, int lines) {
            auto* block = reinterpret_cast<Ipp16u*>(data + static_cast<std::ptrdiff_t>(first) * pitch);
            LineBlockStatus status = Ipp(ippiColorTwist32f_16u_C3IR(block, pitch, {width, lines}, twist),
                                         "ippiColorTwist32f_16u_C3IR");
            // One limit serves all colours, so a line is treated as 3 * width single samples. A
            // non-zero status from the twist skips the clamp and is what the block returns.
            if (status.status == 0 && limit)
                status = Ipp(ippiThreshold_GT_16u_C1IR(block, pitch, {3 * width, lines}, max),
                             "ippiThreshold_GT_16u_C1IR");
            return status;
        });
        break;
    }
    case ibpfRGB888Planar:
    case ibpfRGBx888Planar: {
        unsigned char* planes[3];
        for (int c = 0; c < 3; ++c)
            planes[c] = data + CImageLayout2D::GetChannelOffset(format, input->GetLinePitch(c), height,
                                                                input->GetLayoutChannelCount(), c);
        // The call takes one step for all planes, so they must share the pitch of plane 0.
        ForEachLineBlock(kFunction, width, height, [&](int first, int lines) {
            const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(first) * pitch;
            // Blue, green, red: the colour order of the matrix.
            Ipp8u* const block[3] = {planes[2] + offset, planes[1] + offset, planes[0] + offset};
            return Ipp(ippiColorTwist32f_8u_IP3R(block, pitch, {width, lines}, twist),
                       "ippiColorTwist32f_8u_IP3R");
        });
        break;
    }
    default:
        // Leaves before SetCurrentOutput, with the pixels untouched.
        throw EInvalidInputFormat(GetName());
    }
    SetCurrentOutput(input);
    return input;
}

double** AllocateMatrix(uint32_t rows, uint32_t columns) {
    if (rows == 0)
        return nullptr;
    auto** result = new double*[rows];
    if (columns == 0) {
        for (uint32_t r = 0; r < rows; ++r)
            result[r] = nullptr;
        return result;
    }
    double* block;
    try {
        // Widened before multiplying, as 70000 x 70000 would wrap in 32 bits.
        block = new double[static_cast<size_t>(rows) * columns];
    } catch (...) {
        // The row table has no owner yet and would leak if the block cannot be allocated.
        delete[] result;
        throw;
    }
    for (uint32_t r = 0; r < rows; ++r)
        result[r] = block + static_cast<size_t>(r) * columns;
    return result;
}

} // namespace zk
