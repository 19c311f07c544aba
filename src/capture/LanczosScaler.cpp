#include "capture/LanczosScaler.h"

#include <QColorSpace>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#define TOLVAN_LANCZOS_AVX2 1
#include <immintrin.h>
#else
#define TOLVAN_LANCZOS_AVX2 0
#endif

namespace tolvan::LanczosScaler {

namespace {
constexpr double lobes = 3;

double lanczos(double x)
{
    x = std::abs(x);
    if (x < 1e-12)
        return 1;
    if (x >= lobes)
        return 0;
    const double px = std::numbers::pi * x;
    return lobes * std::sin(px) * std::sin(px / lobes) / (px * px);
}

// The weights of one axis: for output index i, count[i] weights from
// weights[i × stride] apply to the inputs from first[i] on. They sum to 1.
struct Axis {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights;
    int stride = 0;
};

Axis axis(int in, int out)
{
    const double factor = double(in) / out;
    // Shrinking widens the kernel so that every input pixel is heard.
    const double spread = std::max(factor, 1.0);
    const double support = lobes * spread;
    Axis a;
    a.stride = int(std::ceil(support)) * 2 + 2;
    a.first.resize(out);
    a.count.resize(out);
    a.weights.assign(size_t(out) * a.stride, 0.f);
    std::vector<double> w(a.stride);
    for (int i = 0; i < out; ++i) {
        const double centre = (i + 0.5) * factor;
        const int lo = std::max(0, int(std::floor(centre - support)));
        const int hi = std::min(in, int(std::ceil(centre + support)));
        int n = 0;
        double sum = 0;
        for (int j = lo; j < hi && n < a.stride; ++j) {
            w[n] = lanczos((j + 0.5 - centre) / spread);
            sum += w[n];
            ++n;
        }
        // Zero weights at either end cost a pass over a row each: drop them.
        int begin = 0;
        while (begin < n - 1 && w[begin] == 0)
            ++begin;
        while (n - 1 > begin && w[n - 1] == 0)
            --n;
        a.first[i] = lo + begin;
        a.count[i] = n - begin;
        float* dst = &a.weights[size_t(i) * a.stride];
        for (int k = begin; k < n; ++k)
            dst[k - begin] = float(sum != 0 ? w[k] / sum : (k == begin ? 1.0 : 0.0));
    }
    return a;
}

// One output row of the vertical pass: the weighted sum of count source
// rows, byte by byte, into floats.
void vertical(const uchar* const* rows, const float* weights, int count, qsizetype n, float* out)
{
    constexpr int block = 64;
    qsizetype x = 0;
    for (; x + block <= n; x += block) {
        float sum[block] = {};
        for (int k = 0; k < count; ++k) {
            const uchar* s = rows[k] + x;
            const float c = weights[k];
            for (int j = 0; j < block; ++j)
                sum[j] += c * float(s[j]);
        }
        std::memcpy(out + x, sum, sizeof sum);
    }
    for (; x < n; ++x) {
        float sum = 0;
        for (int k = 0; k < count; ++k)
            sum += weights[k] * float(rows[k][x]);
        out[x] = sum;
    }
}

inline uchar toByte(float v)
{
    return uchar(std::clamp(v + 0.5f, 0.f, 255.f));
}

// One output row of the horizontal pass over the vertical pass's floats,
// four channels per pixel. Premultiplied colour never exceeds its alpha,
// which the kernel's overshoot could otherwise cause; an opaque image stays
// opaque.
void horizontal(const float* row, const Axis& a, int width, uchar* out, int alphaByte, bool opaque)
{
    for (int x = 0; x < width; ++x) {
        const float* w = &a.weights[size_t(x) * a.stride];
        const float* p = row + qsizetype(a.first[x]) * 4;
        float sum[4] = {0, 0, 0, 0};
        const int count = a.count[x];
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < 4; ++c)
                sum[c] += w[k] * p[k * 4 + c];
        uchar* o = out + qsizetype(x) * 4;
        const uchar alpha = opaque ? uchar(255) : toByte(sum[alphaByte]);
        for (int c = 0; c < 4; ++c)
            o[c] = std::min(toByte(sum[c]), alpha);
        o[alphaByte] = alpha;
    }
}

#if TOLVAN_LANCZOS_AVX2
// The same two passes for processors with AVX2 and FMA, which nearly every
// desktop has: eight floats per instruction, the sums kept in registers.
__attribute__((target("avx2,fma"))) void verticalAvx2(const uchar* const* rows, const float* weights, int count,
                                                       qsizetype n, float* out)
{
    qsizetype x = 0;
// Eight bytes as floats. A macro: a lambda would not share the function's target.
#define TOLVAN_BYTES(p) _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))))
    for (; x + 32 <= n; x += 32) {
        __m256 a0 = _mm256_setzero_ps();
        __m256 a1 = _mm256_setzero_ps();
        __m256 a2 = _mm256_setzero_ps();
        __m256 a3 = _mm256_setzero_ps();
        for (int k = 0; k < count; ++k) {
            const uchar* s = rows[k] + x;
            const __m256 c = _mm256_set1_ps(weights[k]);
            a0 = _mm256_fmadd_ps(c, TOLVAN_BYTES(s), a0);
            a1 = _mm256_fmadd_ps(c, TOLVAN_BYTES(s + 8), a1);
            a2 = _mm256_fmadd_ps(c, TOLVAN_BYTES(s + 16), a2);
            a3 = _mm256_fmadd_ps(c, TOLVAN_BYTES(s + 24), a3);
        }
        _mm256_storeu_ps(out + x, a0);
        _mm256_storeu_ps(out + x + 8, a1);
        _mm256_storeu_ps(out + x + 16, a2);
        _mm256_storeu_ps(out + x + 24, a3);
    }
#undef TOLVAN_BYTES
    for (; x < n; ++x) {
        float sum = 0;
        for (int k = 0; k < count; ++k)
            sum += weights[k] * float(rows[k][x]);
        out[x] = sum;
    }
}

__attribute__((target("avx2,fma"))) void horizontalAvx2(const float* row, const Axis& a, int width, uchar* out,
                                                         int alphaByte, bool opaque)
{
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 zero = _mm_setzero_ps();
    const __m128i alphaLane = _mm_set1_epi32(0xff << (alphaByte * 8));
    const __m128i spreadAlpha = _mm_set1_epi8(char(alphaByte));
    for (int x = 0; x < width; ++x) {
        const float* w = &a.weights[size_t(x) * a.stride];
        const float* p = row + qsizetype(a.first[x]) * 4;
        const int count = a.count[x];
        // Two taps per instruction: pixel k in the low half, k + 1 in the high.
        __m256 pair = _mm256_setzero_ps();
        int k = 0;
        for (; k + 2 <= count; k += 2) {
            const __m256 weight =
                _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_broadcast_ss(w + k)), _mm_broadcast_ss(w + k + 1), 1);
            pair = _mm256_fmadd_ps(weight, _mm256_loadu_ps(p + k * 4), pair);
        }
        __m128 sum = _mm_add_ps(_mm256_castps256_ps128(pair), _mm256_extractf128_ps(pair, 1));
        if (k < count)
            sum = _mm_fmadd_ps(_mm_broadcast_ss(w + k), _mm_loadu_ps(p + k * 4), sum);
        // As toByte(): + 0.5, cut toward zero, saturate to 0–255.
        const __m128i whole = _mm_cvttps_epi32(_mm_max_ps(_mm_add_ps(sum, half), zero));
        __m128i packed = _mm_packus_epi16(_mm_packs_epi32(whole, whole), _mm_setzero_si128());
        if (opaque) {
            packed = _mm_or_si128(packed, alphaLane);
        } else {
            // Every channel at most the alpha byte, spread over the pixel.
            packed = _mm_min_epu8(packed, _mm_shuffle_epi8(packed, spreadAlpha));
        }
        const int pixel = _mm_cvtsi128_si32(packed);
        std::memcpy(out + qsizetype(x) * 4, &pixel, 4);
    }
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}
#endif
} // namespace

std::optional<QImage> scale(const QImage& image, QSize size, QThreadPool* pool)
{
    if (image.isNull() || size.isEmpty())
        return std::nullopt;

    const bool opaque = !image.hasAlphaChannel();
    const QImage::Format format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    const QImage source = image.format() == format ? image : image.convertToFormat(format);
    if (source.isNull())
        return std::nullopt;
    QImage result(size, format);
    if (result.isNull())
        return std::nullopt;
    result.setColorSpace(source.colorSpace());

    const Axis across = axis(source.width(), size.width());
    const Axis down = axis(source.height(), size.height());
    // Both formats hold a pixel as one 32-bit word with alpha in its top byte.
    const int alphaByte = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 3 : 0;
    const qsizetype n = qsizetype(source.width()) * 4;
    // Taken before the threads start: scanLine() on a shared image would detach.
    uchar* const target = result.bits();
    const qsizetype targetStride = result.bytesPerLine();

    const auto band = [&](std::pair<int, int> rows) {
        std::vector<float> line(static_cast<size_t>(n));
        std::vector<const uchar*> taps(static_cast<size_t>(down.stride));
        for (int y = rows.first; y < rows.second; ++y) {
            const int count = down.count[y];
            for (int k = 0; k < count; ++k)
                taps[k] = source.constScanLine(down.first[y] + k);
            const float* weights = &down.weights[size_t(y) * down.stride];
            uchar* row = target + y * targetStride;
#if TOLVAN_LANCZOS_AVX2
            if (hasAvx2()) {
                verticalAvx2(taps.data(), weights, count, n, line.data());
                horizontalAvx2(line.data(), across, size.width(), row, alphaByte, opaque);
                continue;
            }
#endif
            vertical(taps.data(), weights, count, n, line.data());
            horizontal(line.data(), across, size.width(), row, alphaByte, opaque);
        }
    };

    const int threads = pool ? pool->maxThreadCount() + 1 : 1;
    if (threads <= 1 || size.height() < 16) {
        band({0, size.height()});
        return result;
    }
    // More bands than threads even out the uneven pace of the threads.
    const int bands = std::min(size.height(), threads * 4);
    std::vector<std::pair<int, int>> parts;
    parts.reserve(size_t(bands));
    for (int b = 0; b < bands; ++b)
        parts.emplace_back(int(qint64(size.height()) * b / bands), int(qint64(size.height()) * (b + 1) / bands));
    QtConcurrent::blockingMap(pool, parts, band);
    return result;
}

} // namespace tolvan::LanczosScaler
