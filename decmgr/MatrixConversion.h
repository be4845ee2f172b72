// The change of a YUV picture's colour matrix to BT.601, on 8-bit 4:2:0 at
// limited range, in place. Grey stays grey under any change of matrix, so
// chroma depends on chroma alone (a 2x2 matrix on Cb and Cr) and luma moves
// by an amount of its chroma sample: one pass over the picture, where
// libswscale would convert through 16-bit RGB (five times the cost of
// decoding an HD frame).
#ifndef QM_DECMGR_MATRIXCONVERSION_H
#define QM_DECMGR_MATRIXCONVERSION_H

#include <cstdint>

namespace decmgr {

class MatrixConversion {
public:
    // Prepares the change from the matrix libswscale calls swsMatrix
    // (SWS_CS_*). BT.601 itself, or a matrix not known here, changes nothing.
    void Prepare(int swsMatrix) noexcept;
    bool Identity() const noexcept { return identity_; }

    // Y plane of width x height, and its Cb and Cr planes of half that,
    // rounded up.
    void Apply(std::uint8_t* y, int yStride, std::uint8_t* u, std::uint8_t* v, int chromaStride, int width,
               int height) const noexcept;

private:
    bool identity_ = true;
    int matrix_ = -1;
    // Each code's contribution, in 1/256 of a code.
    std::int32_t lumaFromU_[256];
    std::int32_t lumaFromV_[256];
    std::int32_t uFromU_[256];
    std::int32_t uFromV_[256];
    std::int32_t vFromU_[256];
    std::int32_t vFromV_[256];
};

} // namespace decmgr

#endif
