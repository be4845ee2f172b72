#include "MatrixConversion.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libswscale/swscale.h>
}

namespace decmgr {
namespace {

// Luma weights of red and blue.
struct Weights {
    double kr;
    double kb;
};

bool WeightsOf(int swsMatrix, Weights& w) noexcept
{
    switch (swsMatrix) {
    case SWS_CS_ITU709:
        w = {0.2126, 0.0722};
        return true;
    case SWS_CS_BT2020:
        w = {0.2627, 0.0593};
        return true;
    case SWS_CS_SMPTE240M:
        w = {0.212, 0.087};
        return true;
    case SWS_CS_FCC:
        w = {0.30, 0.11};
        return true;
    default:
        return false;
    }
}

constexpr Weights kBt601{0.299, 0.114};

// BT.601's (y, cb, cr), normalised (cb and cr in -0.5..0.5), of the colour
// whose normalised chroma in the source matrix is (cb, cr) and luma 0.
void ToBt601(const Weights& s, double cb, double cr, double& y, double& cb601, double& cr601) noexcept
{
    const double r = 2.0 * (1.0 - s.kr) * cr;
    const double b = 2.0 * (1.0 - s.kb) * cb;
    const double g = -(s.kr * r + s.kb * b) / (1.0 - s.kr - s.kb);
    const Weights& t = kBt601;
    y = t.kr * r + (1.0 - t.kr - t.kb) * g + t.kb * b;
    cb601 = (b - y) / (2.0 * (1.0 - t.kb));
    cr601 = (r - y) / (2.0 * (1.0 - t.kr));
}

} // namespace

void MatrixConversion::Prepare(int swsMatrix) noexcept
{
    if (swsMatrix == matrix_)
        return;
    matrix_ = swsMatrix;
    Weights source{};
    identity_ = !WeightsOf(swsMatrix, source);
    if (identity_)
        return;
    // The columns of the change for chroma (1, 0) and (0, 1).
    double yU, uU, vU, yV, uV, vV;
    ToBt601(source, 1.0, 0.0, yU, uU, vU);
    ToBt601(source, 0.0, 1.0, yV, uV, vV);
    for (int code = 0; code < 256; ++code) {
        const double c = code - 128; // in codes: chroma spans 224 of them, luma 219
        lumaFromU_[code] = static_cast<std::int32_t>(std::lround(256.0 * yU * c * 219.0 / 224.0));
        lumaFromV_[code] = static_cast<std::int32_t>(std::lround(256.0 * yV * c * 219.0 / 224.0));
        uFromU_[code] = static_cast<std::int32_t>(std::lround(256.0 * uU * c));
        uFromV_[code] = static_cast<std::int32_t>(std::lround(256.0 * uV * c));
        vFromU_[code] = static_cast<std::int32_t>(std::lround(256.0 * vU * c));
        vFromV_[code] = static_cast<std::int32_t>(std::lround(256.0 * vV * c));
    }
}

void MatrixConversion::Apply(std::uint8_t* y, int yStride, std::uint8_t* u, std::uint8_t* v, int chromaStride,
                             int width, int height) const noexcept
{
    if (identity_)
        return;
    // Sums in 1/256 of a code, rounded to whole codes; the bias keeps the
    // shifted value non-negative.
    constexpr std::int32_t kBias = 256 * 256 + 128;
    const auto whole = [](std::int32_t sum256) { return ((sum256 + kBias) >> 8) - 256; };
    const auto code = [](int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); };
    // Luma moves by its chroma sample's amount: worked out for a block of
    // chroma samples, then added to the two luma rows in plain loops.
    constexpr int kBlock = 256;
    std::int16_t shift[2 * kBlock];
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    for (int cy = 0; cy < chromaHeight; ++cy) {
        std::uint8_t* cbRow = u + static_cast<std::ptrdiff_t>(cy) * chromaStride;
        std::uint8_t* crRow = v + static_cast<std::ptrdiff_t>(cy) * chromaStride;
        std::uint8_t* top = y + static_cast<std::ptrdiff_t>(2 * cy) * yStride;
        std::uint8_t* bottom = 2 * cy + 1 < height ? top + yStride : nullptr;
        for (int start = 0; start < chromaWidth; start += kBlock) {
            const int count = std::min(kBlock, chromaWidth - start);
            for (int k = 0; k < count; ++k) {
                const int cb = cbRow[start + k];
                const int cr = crRow[start + k];
                shift[2 * k] = shift[2 * k + 1] = static_cast<std::int16_t>(whole(lumaFromU_[cb] + lumaFromV_[cr]));
                cbRow[start + k] = code(128 + whole(uFromU_[cb] + uFromV_[cr]));
                crRow[start + k] = code(128 + whole(vFromU_[cb] + vFromV_[cr]));
            }
            const int x0 = 2 * start;
            const int pixels = std::min(2 * count, width - x0);
            for (std::uint8_t* row : {top, bottom}) {
                if (row == nullptr)
                    continue;
                std::uint8_t* p = row + x0;
                for (int i = 0; i < pixels; ++i)
                    p[i] = code(p[i] + shift[i]);
            }
        }
    }
}

} // namespace decmgr
