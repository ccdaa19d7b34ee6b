#include "camera/renderer/Shaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/renderer/ParallelRanges.h"

// The per-pixel loops run over planes of floats, one per colour channel, so that the compiler
// turns them into vector code; the few that gather by index get a second build for processors with
// gathers (AVX2), chosen when the program starts. Every value is computed with the same operations
// in the same order whichever build runs (the file is compiled without contracted multiply-adds).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define ONDIX_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ONDIX_VECTOR_CLONES
#endif

namespace {

constexpr float kInv = 1.0f / 255.0f;

// `in` has `height` rows of `width` values; `out` gets `width` rows of `height` values. In tiles,
// so that both sides stay in the cache.
template <class T>
void Transpose(const T* in, int width, int height, T* out) {
    constexpr int kTile = 32;
    ParallelFor(0, (height + kTile - 1) / kTile, 1, [&](int from, int to) {
        for (int ty = from * kTile; ty < std::min(height, to * kTile); ty += kTile)
            for (int tx = 0; tx < width; tx += kTile)
                for (int y = ty; y < std::min(height, ty + kTile); ++y)
                    for (int x = tx; x < std::min(width, tx + kTile); ++x)
                        out[static_cast<std::size_t>(x) * height + y] = in[static_cast<std::size_t>(y) * width + x];
    });
}

// Corners of the texture, clockwise from the top left: (0, 0), (1, 0), (1, 1), (0, 1).
constexpr int kCornerU[4] = {0, 1, 1, 0};
constexpr int kCornerV[4] = {0, 0, 1, 1};

// The texel pair and weight a destination column (or row) samples along one texture axis.
struct Tap {
    int i0 = 0, i1 = 0;  // texel indices, wrapped; i1 is the texel after i0
    float w = 0;         // weight of i1
    long long at = 0;    // i0 before wrapping
};

int Wrap(long long i, int size) {
    long long m = i % size;
    return static_cast<int>(m < 0 ? m + size : m);
}

// Texel coordinate c * size - 0.5 at each covered pixel, with c = base + a * direction and a the
// pixel centre's fraction of the way across the rectangle.
std::vector<Tap> AxisTaps(int first, int end, double e0, double e1, int base, int direction, int size) {
    std::vector<Tap> taps(static_cast<std::size_t>(std::max(0, end - first)));
    const double span = e1 - e0;
    for (int i = first; i < end; ++i) {
        const double a = (i + 0.5 - e0) / span;
        const double texel = (base + a * direction) * size - 0.5;
        const double floor = std::floor(texel);
        Tap& t = taps[static_cast<std::size_t>(i - first)];
        t.at = static_cast<long long>(floor);
        t.i0 = Wrap(t.at, size);
        t.i1 = Wrap(t.at + 1, size);
        t.w = static_cast<float>(texel - floor);
    }
    return taps;
}

// The columns of a draw as the horizontal pass reads them: each interpolates between two texels of
// a source row. The texels they sample, before wrapping, form one run [first, first +
// texels.size()).
struct ColumnTaps {
    std::vector<int> texels;    // per place in the run: the texel, wrapped
    std::vector<int> first;     // per column: its first texel, wrapped
    std::vector<int> second;    // per column: the texel after it, wrapped
    std::vector<float> weight;  // per column: the weight of the second
};

ColumnTaps ListColumns(const std::vector<Tap>& taps, int size) {
    ColumnTaps c;
    if (taps.empty()) return c;
    long long first = taps.front().at, last = taps.front().at;
    for (const Tap& t : taps) {
        first = std::min(first, t.at);
        last = std::max(last, t.at);
    }
    for (long long at = first; at <= last + 1; ++at) c.texels.push_back(Wrap(at, size));
    c.first.reserve(taps.size());
    c.second.reserve(taps.size());
    c.weight.reserve(taps.size());
    for (const Tap& t : taps) {
        c.first.push_back(t.i0);
        c.second.push_back(t.i1);
        c.weight.push_back(t.w);
    }
    return c;
}

// How the covered pixels map onto texels.
struct Mapping {
    Coverage cover;
    std::vector<Tap> rows;
    ColumnTaps columns;
    bool swapped = false;  // columns drive the texture's y, rows its x (a quarter turn)
};

Mapping MapQuad(const QuadPlacement& quad, int targetWidth, int targetHeight, int texelsWide, int texelsHigh) {
    Mapping m;
    m.cover = CoverageOf(quad.rect, targetWidth, targetHeight);
    if (m.cover.Empty()) return m;
    const int r = ((quad.map.quarterTurns % 4) + 4) % 4;
    const int mirror = quad.map.mirrored ? 1 : 0;
    const int tl = (mirror + r) % 4, tr = (1 - mirror + r) % 4, bl = (3 - mirror + r) % 4;
    const int duX = kCornerU[tr] - kCornerU[tl], duY = kCornerV[tr] - kCornerV[tl];
    const int dvX = kCornerU[bl] - kCornerU[tl], dvY = kCornerV[bl] - kCornerV[tl];
    const Coverage& c = m.cover;
    if (duX != 0) {
        m.columns = ListColumns(AxisTaps(c.firstColumn, c.endColumn, c.x0, c.x1, kCornerU[tl], duX, texelsWide),
                                texelsWide);
        m.rows = AxisTaps(c.firstRow, c.endRow, c.y0, c.y1, kCornerV[tl], dvY, texelsHigh);
    } else {
        m.swapped = true;
        m.columns = ListColumns(AxisTaps(c.firstColumn, c.endColumn, c.x0, c.x1, kCornerV[tl], duY, texelsHigh),
                                texelsHigh);
        m.rows = AxisTaps(c.firstRow, c.endRow, c.y0, c.y1, kCornerU[tl], dvX, texelsWide);
    }
    return m;
}

// The texels a draw samples: the texture itself, or its transpose when a quarter turn makes the
// destination's columns run along the texture's y (then the mapping's axes are swapped back).
struct Source {
    const std::uint8_t* texels = nullptr;
    int width = 0, height = 0;
    const float* mean = nullptr;  // neighbourhood mean in the same layout (modes 1-10)
};

// ---- the vector loops ----------------------------------------------------------------------------

// A 32-bit pixel of an image seen as one word (blue in the low byte); the image's bytes may be
// read and written through it.
using Word = std::uint32_t __attribute__((may_alias));

// The red channel of `count` pixels as floats.
ONDIX_VECTOR_CLONES
void RedOf(const Word* __restrict words, float* __restrict red, int count) {
    for (int i = 0; i < count; ++i) red[i] = static_cast<float>((words[i] >> 16) & 0xFF);
}

// The channels of a row of pixels at each column: a + w (b - a), a and b the channel of the
// column's first and second texel (alpha only when `alpha` is given).
ONDIX_VECTOR_CLONES
void LerpPixelsAt(const Word* __restrict line, const int* __restrict first, const int* __restrict second,
                  const float* __restrict weight, float* __restrict blue, float* __restrict green,
                  float* __restrict red, float* __restrict alpha, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t p = line[first[i]], q = line[second[i]];
        const float w = weight[i];
        const float b0 = static_cast<float>(p & 0xFF), b1 = static_cast<float>(q & 0xFF);
        const float g0 = static_cast<float>((p >> 8) & 0xFF), g1 = static_cast<float>((q >> 8) & 0xFF);
        const float r0 = static_cast<float>((p >> 16) & 0xFF), r1 = static_cast<float>((q >> 16) & 0xFF);
        blue[i] = b0 + w * (b1 - b0);
        green[i] = g0 + w * (g1 - g0);
        red[i] = r0 + w * (r1 - r0);
    }
    if (alpha)
        for (int i = 0; i < count; ++i) {
            const float a0 = static_cast<float>(line[first[i]] >> 24), a1 = static_cast<float>(line[second[i]] >> 24);
            alpha[i] = a0 + weight[i] * (a1 - a0);
        }
}

// A row of floats at each column: a + w (b - a), a and b the values at its first and second texel.
ONDIX_VECTOR_CLONES
void LerpAt(const float* __restrict line, const int* __restrict first, const int* __restrict second,
            const float* __restrict weight, float* __restrict out, int count) {
    for (int i = 0; i < count; ++i) {
        const float a = line[first[i]], b = line[second[i]];
        out[i] = a + weight[i] * (b - a);
    }
}

// out = a + w (b - a) along whole rows.
ONDIX_VECTOR_CLONES
void LerpRows(const float* __restrict a, const float* __restrict b, float w, float* __restrict out, int count) {
    for (int i = 0; i < count; ++i) out[i] = a[i] + w * (b[i] - a[i]);
}

inline float Clamp01(float value) { return std::min(std::max(value, 0.0f), 1.0f); }

// A colour component (0-1) as its 8-bit value, rounded to the nearest after clamping.
inline std::uint32_t Unorm8(float value) { return static_cast<std::uint32_t>(static_cast<int>(Clamp01(value) * 255.0f + 0.5f)); }

inline std::uint32_t Pixel(std::uint32_t blue, std::uint32_t green, std::uint32_t red, std::uint32_t alpha) {
    return blue | green << 8 | red << 16 | alpha << 24;
}

// Ink or background by the neighbourhood mean: ink where the mean red is at least the adjusted
// grey + 0.06, the adjustment being (c / 255 + brightness - 0.5) x contrast + 0.5.
ONDIX_VECTOR_CLONES
void ShadeTwoColour(const float* __restrict blue, const float* __restrict green, const float* __restrict red,
                    const float* __restrict local, float offset, float contrast, std::uint32_t ink,
                    std::uint32_t background, Word* __restrict out, int count) {
    for (int i = 0; i < count; ++i) {
        const float r = (red[i] * kInv + offset) * contrast + 0.5f;
        const float g = (green[i] * kInv + offset) * contrast + 0.5f;
        const float b = (blue[i] * kInv + offset) * contrast + 0.5f;
        const float grey = 0.2125f * r + 0.7154f * g + 0.0721f * b;
        out[i] = local[i] >= grey + 0.06f ? ink : background;
    }
}

// Brightness and contrast only; alpha as the texel's.
ONDIX_VECTOR_CLONES
void ShadeAdjusted(const float* __restrict blue, const float* __restrict green, const float* __restrict red,
                   const float* __restrict alpha, float offset, float contrast, Word* __restrict out,
                   int count) {
    for (int i = 0; i < count; ++i)
        out[i] = Pixel(Unorm8((blue[i] * kInv + offset) * contrast + 0.5f),
                       Unorm8((green[i] * kInv + offset) * contrast + 0.5f),
                       Unorm8((red[i] * kInv + offset) * contrast + 0.5f), Unorm8(alpha[i] * kInv));
}

// The alpha of a texel drawn unchanged: with useOpacity an opaque texel gets `opacity`.
inline float PlainAlpha(float alpha, bool useOpacity, float opacity) {
    const bool replaced = useOpacity & (alpha == 255.0f);
    const float plain = alpha * kInv;
    return replaced ? opacity : plain;
}

// The texture unchanged, replacing the pixels.
ONDIX_VECTOR_CLONES
void ShadePlain(const float* __restrict blue, const float* __restrict green, const float* __restrict red,
                const float* __restrict alpha, bool useOpacity, float opacity, Word* __restrict out,
                int count) {
    for (int i = 0; i < count; ++i)
        out[i] = Pixel(Unorm8(blue[i] * kInv), Unorm8(green[i] * kInv), Unorm8(red[i] * kInv),
                       Unorm8(PlainAlpha(alpha[i], useOpacity, opacity)));
}

// One component blended over the pixel's: a x source + (1 - a) x destination.
inline std::uint32_t Blended(float a, float source, std::uint32_t destination) {
    return Unorm8(a * Clamp01(source) + (1.0f - a) * (static_cast<float>(destination) * kInv));
}

// The texture unchanged, blended over the pixels by its alpha; the target's alpha becomes 0.
ONDIX_VECTOR_CLONES
void BlendPlain(const float* __restrict blue, const float* __restrict green, const float* __restrict red,
                const float* __restrict alpha, bool useOpacity, float opacity, Word* __restrict out,
                int count) {
    for (int i = 0; i < count; ++i) {
        const float a = Clamp01(PlainAlpha(alpha[i], useOpacity, opacity));
        const std::uint32_t px = out[i];
        out[i] = Pixel(Blended(a, blue[i] * kInv, px & 0xFF), Blended(a, green[i] * kInv, (px >> 8) & 0xFF),
                       Blended(a, red[i] * kInv, (px >> 16) & 0xFF), 0);
    }
}

// Writes a colour (components 0-1) to a target pixel, blended or not.
template <bool Blend>
inline void Write(std::uint8_t* px, const float rgba[4]) {
    if (Blend) {
        const float a = Clamp01(rgba[3]);
        for (int k = 0; k < 3; ++k) px[k] = static_cast<std::uint8_t>(Blended(a, rgba[2 - k], px[k]));
        px[3] = 0;
    } else {
        px[0] = static_cast<std::uint8_t>(Unorm8(rgba[2]));
        px[1] = static_cast<std::uint8_t>(Unorm8(rgba[1]));
        px[2] = static_cast<std::uint8_t>(Unorm8(rgba[0]));
        px[3] = static_cast<std::uint8_t>(Unorm8(rgba[3]));
    }
}

// ---- rows ----------------------------------------------------------------------------------------

// The source rows resampled along x at the covered columns, one float plane per channel, kept for
// the next destination rows (neighbouring destination rows mostly sample the same source rows).
class RowCache {
public:
    RowCache(const ColumnTaps& columns, int channels) : columns_(columns), channels_(channels) {
        for (auto& slot : rows_) slot.resize(count() * channels);
    }
    // The resampled row `row` of a 32-bit image (planes blue, green, red and, with four channels,
    // alpha) or of a plane of floats. `avoid` is a row that must stay cached.
    const float* Pixels(const std::uint8_t* image, int width, int row, int avoid) {
        return Get(row, avoid, [&](float* out) {
            const Word* line = reinterpret_cast<const Word*>(image) + static_cast<std::size_t>(row) * width;
            const std::size_t n = count();
            LerpPixelsAt(line, columns_.first.data(), columns_.second.data(), columns_.weight.data(), out, out + n,
                         out + 2 * n, channels_ == 4 ? out + 3 * n : nullptr, static_cast<int>(n));
        });
    }
    const float* Floats(const float* plane, int width, int row, int avoid) {
        return Get(row, avoid, [&](float* out) {
            LerpAt(plane + static_cast<std::size_t>(row) * width, columns_.first.data(), columns_.second.data(),
                   columns_.weight.data(), out, static_cast<int>(count()));
        });
    }
    std::size_t count() const { return columns_.weight.size(); }

private:
    template <class Fill>
    const float* Get(int row, int avoid, Fill fill) {
        for (int s = 0; s < 2; ++s)
            if (rowOf_[s] == row) return rows_[s].data();
        const int slot = rowOf_[0] == avoid ? 1 : 0;
        rowOf_[slot] = row;
        fill(rows_[slot].data());
        return rows_[slot].data();
    }

    const ColumnTaps& columns_;
    int channels_;
    std::vector<float> rows_[2];
    int rowOf_[2] = {-1, -1};
};

// The shading of one pixel by the shader's settings.
struct Shading {
    bool passThrough = false;
    bool useOpacity = false;
    int mode = 0;
    float brightness = 0, contrast = 1, opacity = 1;
    bool twoColour = false;
    bool opaque = false;  // the texture's alpha is 255 everywhere: no alpha plane
};

// Filtered and blended: the general per-pixel form (the renderer never draws so).
void BlendFiltered(const float* const* c, const float* local, const Shading& s, const ModeColours& colours,
                   std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, out += 4) {
        float rgba[4];
        for (int k = 0; k < 3; ++k) rgba[k] = (c[2 - k][i] * kInv + s.brightness - 0.5f) * s.contrast + 0.5f;
        rgba[3] = c[3][i] * kInv;
        if (s.twoColour) {
            const float grey = 0.2125f * rgba[0] + 0.7154f * rgba[1] + 0.0721f * rgba[2];
            const float* chosen = local[i] >= grey + 0.06f ? colours.ink : colours.background;
            std::copy(chosen, chosen + 3, rgba);
            rgba[3] = 1.0f;
        }
        Write<true>(out, rgba);
    }
}

void DrawRows(const Mapping& m, const Source& src, const Shading& s, bool blend, platform::BgraImage& target,
              int rowBegin, int rowEnd) {
    const int channels = s.opaque ? 3 : 4;
    RowCache texelRows(m.columns, channels);
    RowCache meanRows(m.columns, 1);
    const std::size_t count = texelRows.count();
    const int n = static_cast<int>(count);
    // An opaque texture's alpha plane holds 255 throughout.
    std::vector<float> planes(count * 4, 255.0f), local(s.twoColour ? count : 0);
    const float* c[4] = {planes.data(), planes.data() + count, planes.data() + 2 * count, planes.data() + 3 * count};
    const ModeColours colours = ColoursOfMode(s.mode);
    const std::uint32_t ink = Pixel(Unorm8(colours.ink[2]), Unorm8(colours.ink[1]), Unorm8(colours.ink[0]), 255);
    const std::uint32_t background =
        Pixel(Unorm8(colours.background[2]), Unorm8(colours.background[1]), Unorm8(colours.background[0]), 255);
    for (int y = rowBegin; y < rowEnd; ++y) {
        const Tap& row = m.rows[static_cast<std::size_t>(y - m.cover.firstRow)];
        const float* top = texelRows.Pixels(src.texels, src.width, row.i0, row.i1);
        const float* bottom = texelRows.Pixels(src.texels, src.width, row.i1, row.i0);
        for (int k = 0; k < channels; ++k)
            LerpRows(top + k * count, bottom + k * count, row.w, planes.data() + k * count, n);
        if (s.twoColour) {
            const float* mt = meanRows.Floats(src.mean, src.width, row.i0, row.i1);
            const float* mb = meanRows.Floats(src.mean, src.width, row.i1, row.i0);
            LerpRows(mt, mb, row.w, local.data(), n);
        }
        std::uint8_t* out = target.pixels.data() + (static_cast<std::size_t>(y) * target.width + m.cover.firstColumn) * 4;
        Word* px = reinterpret_cast<Word*>(out);
        if (blend && !s.passThrough) {
            BlendFiltered(c, local.data(), s, colours, out, count);
        } else if (blend) {
            BlendPlain(c[0], c[1], c[2], c[3], s.useOpacity, s.opacity, px, n);
        } else if (s.passThrough) {
            ShadePlain(c[0], c[1], c[2], c[3], s.useOpacity, s.opacity, px, n);
        } else if (s.twoColour) {
            ShadeTwoColour(c[0], c[1], c[2], local.data(), s.brightness - 0.5f, s.contrast, ink, background, px, n);
        } else {
            ShadeAdjusted(c[0], c[1], c[2], c[3], s.brightness - 0.5f, s.contrast, px, n);
        }
    }
}

bool Draw(RenderDevice& device, const Mapping& m, const Source& src, const Shading& shading) {
    platform::BgraImage& target = device.Target();
    if (m.cover.Empty()) return true;
    const bool blend = device.BlendingEnabled();
    const int first = m.cover.firstRow, end = m.cover.endRow;
    const long long pixels = static_cast<long long>(m.columns.weight.size()) * (end - first);
    if (pixels < 65536) {
        DrawRows(m, src, shading, blend, target, first, end);
    } else {
        // Bands of rows, so that each keeps its row cache for a while.
        const int bands = std::max(1, std::min(64, (end - first) / 16));
        const int grain = std::max(1, (end - first) / bands);
        ParallelFor(first, end, grain, [&](int from, int to) {
            DrawRows(m, src, shading, blend, target, from, to);
        });
    }
    return true;
}

// The texels a run of columns reads: [first, end) of the texture, or all of it when it wraps.
void TexelSpan(const std::vector<int>& texels, int size, int& first, int& end) {
    first = 0;
    end = size;
    if (texels.empty()) return;
    for (std::size_t i = 1; i < texels.size(); ++i)
        if (texels[i] != texels[i - 1] + 1) return;  // wraps
    first = texels.front();
    end = texels.back() + 1;
}

}  // namespace

ONDIX_VECTOR_CLONES
void ExpandToOpaque(const std::uint8_t* __restrict bgr, std::uint8_t* __restrict bgra, int count) {
    Word* __restrict out = reinterpret_cast<Word*>(bgra);
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<std::uint32_t>(bgr[3 * i]) | static_cast<std::uint32_t>(bgr[3 * i + 1]) << 8 |
                 static_cast<std::uint32_t>(bgr[3 * i + 2]) << 16 | 0xFF000000u;
}

ModeColours ColoursOfMode(int mode) {
    constexpr float W[3] = {1, 1, 1}, K[3] = {0, 0, 0}, G[3] = {0, 1, 0}, Y[3] = {1, 1, 0}, B[3] = {0, 0, 1};
    const float* ink = W;
    const float* background = K;
    switch (mode) {
    case 1: ink = W; background = K; break;
    case 2: ink = K; background = W; break;
    case 3: ink = G; background = K; break;
    case 4: ink = K; background = G; break;
    case 5: ink = Y; background = K; break;
    case 6: ink = K; background = Y; break;
    case 7: ink = W; background = B; break;
    case 8: ink = B; background = W; break;
    case 9: ink = Y; background = B; break;
    case 10: ink = B; background = Y; break;
    default: break;
    }
    ModeColours c{};
    std::copy(ink, ink + 3, c.ink);
    std::copy(background, background + 3, c.background);
    return c;
}

NeighbourhoodParameters NeighbourhoodFor(int textureWidth, int textureHeight, float displayWidth, int texelsWide,
                                         int texelsHigh) {
    NeighbourhoodParameters p;
    if (textureWidth <= 0 || textureHeight <= 0) return p;  // one sample while the size is unknown
    const double w = textureWidth, h = textureHeight;
    const double k = 15.0 * (w / 1920.0) * (h / 1080.0) * (displayWidth / w);
    p.n = static_cast<int>(std::lround(6.0 * (w / 1920.0) * (h / 1080.0)));
    // Offsets in the shader are k / W of the texture's width; in texels of the texture at hand.
    p.stepX = k / w * texelsWide;
    p.stepY = k / h * texelsHigh;
    if (!std::isfinite(p.stepX) || !std::isfinite(p.stepY)) p = NeighbourhoodParameters{};
    return p;
}

// ---- neighbourhood mean --------------------------------------------------------------------------

namespace {

// out[x] = the sum of `taps` values of `at` spaced `spacing` apart around x (whole numbers: exact
// in floats, whatever the order of the additions).
ONDIX_VECTOR_CLONES
void SumAcross(const float* __restrict at, int n, int spacing, float* __restrict out, int count) {
    for (int x = 0; x < count; ++x) out[x] = at[x - n * spacing];
    for (int i = -n + 1; i <= n; ++i) {
        const float* __restrict from = at + i * spacing;
        for (int x = 0; x < count; ++x) out[x] += from[x];
    }
}

// previous + add - drop, along a row.
ONDIX_VECTOR_CLONES
void RunningSum(const float* __restrict previous, const float* __restrict add, const float* __restrict drop,
                float* __restrict out, int count) {
    for (int x = 0; x < count; ++x) out[x] = previous[x] + add[x] - drop[x];
}

ONDIX_VECTOR_CLONES
void Scale(const float* __restrict in, float scale, float* __restrict out, int count) {
    for (int x = 0; x < count; ++x) out[x] = in[x] * scale;
}

}  // namespace

const std::vector<float>& NeighbourhoodMean::For(const Texture& texture, int n, double stepX, double stepY) {
    return For(texture, n, stepX, stepY, {0, texture.image.width, 0, texture.image.height});
}

const std::vector<float>& NeighbourhoodMean::For(const Texture& texture, int n, double stepX, double stepY,
                                                 const TexelRegion& wanted) {
    const int w = texture.image.width, h = texture.image.height;
    TexelRegion region = wanted;
    region.x0 = std::clamp(region.x0, 0, w);
    region.x1 = std::clamp(region.x1, region.x0, w);
    region.y0 = std::clamp(region.y0, 0, h);
    region.y1 = std::clamp(region.y1, region.y0, h);
    const bool same = serial_ == texture.serial && n_ == n && stepX_ == stepX && stepY_ == stepY && width_ == w &&
                      height_ == h && !values_.empty();
    if (same && region.x0 >= done_.x0 && region.x1 <= done_.x1 && region.y0 >= done_.y0 && region.y1 <= done_.y1)
        return values_;
    ++version_;
    serial_ = texture.serial;
    n_ = n;
    stepX_ = stepX;
    stepY_ = stepY;
    width_ = w;
    height_ = h;
    values_.resize(static_cast<std::size_t>(w) * h);  // kept between frames: no new pages each time
    if (w <= 0 || h <= 0 || region.x0 >= region.x1 || region.y0 >= region.y1) {
        done_ = region;
        return values_;
    }
    // Whole steps sum whole numbers: exact, so a part of the texture gives the values the whole
    // would. Other steps weigh the taps between texels: computed for the whole texture.
    auto whole = [n](double step) { return n == 0 || (step >= 1 && step == std::floor(step) && step * (n + 1) < 1e6); };
    if (whole(stepX) && whole(stepY)) {
        WholeSteps(texture, n, n == 0 ? 0 : static_cast<int>(stepX), n == 0 ? 0 : static_cast<int>(stepY), region);
        done_ = region;
    } else {
        FractionalSteps(texture, n, stepX, stepY);
        done_ = {0, w, 0, h};
    }
    return values_;
}

void NeighbourhoodMean::WholeSteps(const Texture& texture, int n, int kx, int ky, const TexelRegion& r) {
    const int w = width_, h = height_;
    const std::uint8_t* texels = texture.image.pixels.data();
    const int cols = r.x1 - r.x0;
    // Rows of horizontal sums: those of the region and n * ky above and below it (wrapped).
    const int firstRow = r.y0 - n * ky, endRow = r.y1 + n * ky;
    const int rows = endRow - firstRow;
    horizontal_.resize(static_cast<std::size_t>(rows) * cols);
    const int reach = n * kx;
    ParallelFor(0, rows, 16, [&](int from, int to) {
        std::vector<float> padded(static_cast<std::size_t>(cols + 2 * reach));
        for (int i = from; i < to; ++i) {
            const Word* line = reinterpret_cast<const Word*>(texels) + static_cast<std::size_t>(Wrap(firstRow + i, h)) * w;
            // Red of texels r.x0 - reach onwards, wrapping at the edges: stretches that do not wrap.
            for (int x = 0; x < cols + 2 * reach;) {
                const int texel = Wrap(r.x0 - reach + x, w);
                const int length = std::min(cols + 2 * reach - x, w - texel);
                RedOf(line + texel, padded.data() + x, length);
                x += length;
            }
            SumAcross(padded.data() + reach, n, kx, horizontal_.data() + static_cast<std::size_t>(i) * cols, cols);
        }
    });
    // Vertical sums of those, in bands of rows, each starting its running sums afresh; scaled into
    // the values.
    sums_.resize(static_cast<std::size_t>(r.y1 - r.y0) * cols);
    const float scale = 1.0f / (static_cast<float>((2 * n + 1) * (2 * n + 1)) * 255.0f);
    auto sumRow = [&](int y) { return horizontal_.data() + static_cast<std::size_t>(y - firstRow) * cols; };
    const int bandRows = std::max(64, ky * 4);
    const int bands = (r.y1 - r.y0 + bandRows - 1) / bandRows;
    ParallelFor(0, bands, 1, [&](int from, int to) {
        std::vector<float> column(static_cast<std::size_t>(2 * n + 1));
        for (int band = from; band < to; ++band) {
            const int begin = r.y0 + band * bandRows, end = std::min(r.y1, begin + bandRows);
            for (int y = begin; y < end; ++y) {
                float* out = sums_.data() + static_cast<std::size_t>(y - r.y0) * cols;
                if (ky > 0 && y - begin >= ky) {
                    RunningSum(out - static_cast<std::size_t>(ky) * cols, sumRow(y + n * ky),
                               sumRow(y - (n + 1) * ky), out, cols);
                } else {
                    std::memcpy(out, sumRow(y - n * ky), cols * sizeof(float));
                    for (int i = -n + 1; i <= n; ++i) {
                        const float* add = sumRow(y + i * ky);
                        for (int x = 0; x < cols; ++x) out[x] += add[x];
                    }
                }
                Scale(out, scale, values_.data() + static_cast<std::size_t>(y) * w + r.x0, cols);
            }
        }
    });
}

void NeighbourhoodMean::FractionalSteps(const Texture& texture, int n, double stepX, double stepY) {
    const int w = width_, h = height_;
    const std::uint8_t* texels = texture.image.pixels.data();
    // Taps along one axis: whole offset and the weight of the next texel.
    struct AxisTap {
        long long offset;
        float w;
    };
    auto taps = [n](double step) {
        std::vector<AxisTap> t;
        for (int i = -n; i <= n; ++i) {
            const double at = i * step;
            const double floor = std::floor(at);
            t.push_back({static_cast<long long>(floor), static_cast<float>(at - floor)});
        }
        return t;
    };
    const std::vector<AxisTap> across = taps(stepX), down = taps(stepY);
    const float scale = 1.0f / (static_cast<float>(across.size() * down.size()) * 255.0f);
    horizontal_.resize(static_cast<std::size_t>(w) * h);
    long long reach = 1;
    for (const AxisTap& t : across) reach = std::max(reach, std::llabs(t.offset) + 1);
    ParallelFor(0, h, 1, [&](int from, int to) {
        std::vector<float> padded(static_cast<std::size_t>(w + 2 * reach + 1));
        for (int y = from; y < to; ++y) {
            const std::uint8_t* row = texels + static_cast<std::size_t>(y) * w * 4;
            for (long long i = 0; i < static_cast<long long>(padded.size()); ++i)
                padded[static_cast<std::size_t>(i)] = row[Wrap(i - reach, w) * 4 + 2];
            float* out = horizontal_.data() + static_cast<std::size_t>(y) * w;
            const float* at = padded.data() + reach;
            std::fill(out, out + w, 0.0f);
            for (const AxisTap& t : across) {
                const float* src = at + t.offset;
                if (t.w == 0.0f) {
                    for (int x = 0; x < w; ++x) out[x] += src[x];
                } else {
                    const float a = 1.0f - t.w, b = t.w;
                    for (int x = 0; x < w; ++x) out[x] += a * src[x] + b * src[x + 1];
                }
            }
        }
    });
    auto line = [&](long long y) { return horizontal_.data() + static_cast<std::size_t>(Wrap(y, h)) * w; };
    ParallelFor(0, h, 1, [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            float* out = values_.data() + static_cast<std::size_t>(y) * w;
            std::fill(out, out + w, 0.0f);
            for (const AxisTap& t : down) {
                const float* r0 = line(y + t.offset);
                if (t.w == 0.0f) {
                    for (int x = 0; x < w; ++x) out[x] += r0[x];
                } else {
                    const float* r1 = line(y + t.offset + 1);
                    const float a = 1.0f - t.w, b = t.w;
                    for (int x = 0; x < w; ++x) out[x] += a * r0[x] + b * r1[x];
                }
            }
            for (int x = 0; x < w; ++x) out[x] *= scale;
        }
    });
}

// ---- the programs --------------------------------------------------------------------------------

bool TextureShader::Render(RenderDevice& device, const QuadPlacement& quad, const Texture& texture) {
    const int tw = texture.image.width, th = texture.image.height;
    if (tw <= 0 || th <= 0 || texture.image.pixels.size() < static_cast<std::size_t>(tw) * th * 4) return false;
    platform::BgraImage& target = device.Target();
    if (target.width <= 0 || target.height <= 0) return true;
    Shading s;
    s.passThrough = passThrough || useOpacity;
    s.useOpacity = useOpacity;
    s.mode = colourMode;
    s.brightness = brightness;
    s.contrast = contrast;
    s.opacity = opacity;
    s.twoColour = !s.passThrough && colourMode >= 1 && colourMode <= 10;
    s.opaque = texture.opaque;
    const Mapping m = MapQuad(quad, target.width, target.height, tw, th);
    if (m.cover.Empty()) return true;
    const float* mean = nullptr;
    if (s.twoColour) {
        const NeighbourhoodParameters p = NeighbourhoodFor(textureWidth, textureHeight, displayWidth, tw, th);
        // Only the texels the draw reads (the whole texture when it is turned a quarter).
        NeighbourhoodMean::TexelRegion region{0, tw, 0, th};
        if (!m.swapped) {
            int rowFirst = th, rowEnd = 0;
            for (const Tap& t : m.rows) {
                if (t.i1 != t.i0 + 1) {
                    rowFirst = 0;
                    rowEnd = th;
                    break;
                }
                rowFirst = std::min(rowFirst, t.i0);
                rowEnd = std::max(rowEnd, t.i1 + 1);
            }
            TexelSpan(m.columns.texels, tw, region.x0, region.x1);
            region.y0 = rowFirst;
            region.y1 = std::max(rowFirst, rowEnd);
        }
        mean = mean_.For(texture, p.n, p.stepX, p.stepY, region).data();
    }
    Source src;
    if (!m.swapped) {
        src = {texture.image.pixels.data(), tw, th, mean};
    } else {
        // A quarter turn: sample the transposed texture (made once per texture contents).
        if (transposedSerial_ != texture.serial || transposed_.width != th || transposed_.height != tw) {
            transposed_.width = th;
            transposed_.height = tw;
            transposed_.pixels.resize(texture.image.pixels.size());
            Transpose(reinterpret_cast<const std::uint32_t*>(texture.image.pixels.data()), tw, th,
                      reinterpret_cast<std::uint32_t*>(transposed_.pixels.data()));
            transposedSerial_ = texture.serial;
            transposedMeanVersion_ = 0;
        }
        if (mean && transposedMeanVersion_ != mean_.version()) {
            transposedMean_.resize(static_cast<std::size_t>(tw) * th);
            Transpose(mean, tw, th, transposedMean_.data());
            transposedMeanVersion_ = mean_.version();
        }
        src = {transposed_.pixels.data(), th, tw, mean ? transposedMean_.data() : nullptr};
    }
    return Draw(device, m, src, s);
}

bool TextureShader::RenderOverlay(RenderDevice& device, const QuadPlacement& quad, const Texture& texture) {
    useOpacity = true;
    passThrough = true;
    return Render(device, quad, texture);
}

bool TextureShader::RenderPlain(RenderDevice& device, const QuadPlacement& quad, const Texture& texture) {
    useOpacity = false;
    passThrough = true;
    return Render(device, quad, texture);
}

bool ColorShader::Render(RenderDevice& device, const ViewRect& rect, const float rgba[4]) {
    platform::BgraImage& target = device.Target();
    const Coverage c = CoverageOf(rect, target.width, target.height);
    if (c.Empty()) return true;
    std::uint8_t flat[4];
    Write<false>(flat, rgba);
    // Blended, each component's result depends only on the pixel's own: a table of the 256.
    std::uint8_t blended[3][256];
    if (device.BlendingEnabled()) {
        const float a = Clamp01(rgba[3]);
        for (int k = 0; k < 3; ++k)
            for (int v = 0; v < 256; ++v) blended[k][v] = static_cast<std::uint8_t>(Blended(a, rgba[2 - k], v));
    }
    const int first = c.firstColumn, end = c.endColumn;
    for (int y = c.firstRow; y < c.endRow; ++y) {
        std::uint8_t* px = target.pixels.data() + (static_cast<std::size_t>(y) * target.width + first) * 4;
        if (!device.BlendingEnabled()) {
            for (int x = first; x < end; ++x, px += 4) std::memcpy(px, flat, 4);
            continue;
        }
        for (int x = first; x < end; ++x, px += 4) {
            px[0] = blended[0][px[0]];
            px[1] = blended[1][px[1]];
            px[2] = blended[2][px[2]];
            px[3] = 0;
        }
    }
    return true;
}
