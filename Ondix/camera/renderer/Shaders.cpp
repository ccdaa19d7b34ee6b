#include "camera/renderer/Shaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace {

// `in` has `height` rows of `width` values; `out` gets `width` rows of `height` values. In tiles,
// so that both sides stay in the cache.
template <class T>
void Transpose(const T* in, int width, int height, T* out) {
    constexpr int kTile = 32;
    tbb::parallel_for(tbb::blocked_range<int>(0, (height + kTile - 1) / kTile), [&](const tbb::blocked_range<int>& r) {
        for (int ty = r.begin() * kTile; ty < std::min(height, r.end() * kTile); ty += kTile)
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
    int i0 = 0, i1 = 0;  // texel indices, wrapped
    float w = 0;         // weight of i1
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
        t.i0 = Wrap(static_cast<long long>(floor), size);
        t.i1 = Wrap(static_cast<long long>(floor) + 1, size);
        t.w = static_cast<float>(texel - floor);
    }
    return taps;
}

inline float Lerp(float a, float b, float w) { return a + w * (b - a); }

// out[i] = Lerp(a[i], b[i], w) over whole rows (kept apart so that it is vectorised).
void LerpRows(const float* __restrict a, const float* __restrict b, float w, float* __restrict out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = a[i] + w * (b[i] - a[i]);
}

// How the covered pixels map onto texels.
struct Mapping {
    Coverage cover;
    std::vector<Tap> columns, rows;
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
        m.columns = AxisTaps(c.firstColumn, c.endColumn, c.x0, c.x1, kCornerU[tl], duX, texelsWide);
        m.rows = AxisTaps(c.firstRow, c.endRow, c.y0, c.y1, kCornerV[tl], dvY, texelsHigh);
    } else {
        m.swapped = true;
        m.columns = AxisTaps(c.firstColumn, c.endColumn, c.x0, c.x1, kCornerV[tl], duY, texelsHigh);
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

// Rows of the source resampled along x at the covered columns, kept for the next destination row
// (neighbouring destination rows mostly sample the same source rows).
template <int Channels>
class RowCache {
public:
    RowCache(const std::vector<Tap>& columns) : columns_(columns) {
        for (auto& r : rows_) r.resize(columns.size() * Channels);
    }
    template <class T>
    const float* Get(const T* plane, int width, int row, int avoid) {
        for (int s = 0; s < 2; ++s)
            if (rowOf_[s] == row) return rows_[s].data();
        const int slot = rowOf_[0] == avoid ? 1 : 0;
        rowOf_[slot] = row;
        float* out = rows_[slot].data();
        const T* line = plane + static_cast<std::size_t>(row) * width * Channels;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const Tap& t = columns_[i];
            const T* a = line + t.i0 * Channels;
            const T* b = line + t.i1 * Channels;
            for (int k = 0; k < Channels; ++k) out[i * Channels + k] = Lerp(a[k], b[k], t.w);
        }
        return out;
    }

private:
    const std::vector<Tap>& columns_;
    std::vector<float> rows_[2];
    int rowOf_[2] = {-1, -1};
};

inline std::uint8_t Unorm8(float value) {
    value = std::min(std::max(value, 0.0f), 1.0f);
    return static_cast<std::uint8_t>(value * 255.0f + 0.5f);
}

// Writes a colour (components 0-1) to a target pixel, blended or not.
template <bool Blend>
inline void Write(std::uint8_t* px, const float rgba[4]) {
    if (Blend) {
        const float a = std::min(std::max(rgba[3], 0.0f), 1.0f);
        for (int k = 0; k < 3; ++k) {
            const float src = std::min(std::max(rgba[2 - k], 0.0f), 1.0f);
            px[k] = Unorm8(a * src + (1.0f - a) * (px[k] * (1.0f / 255.0f)));
        }
        px[3] = 0;
    } else {
        px[0] = Unorm8(rgba[2]);
        px[1] = Unorm8(rgba[1]);
        px[2] = Unorm8(rgba[0]);
        px[3] = Unorm8(rgba[3]);
    }
}

// The shading of one pixel by the shader's settings.
struct Shading {
    bool passThrough = false;
    bool useOpacity = false;
    int mode = 0;
    float brightness = 0, contrast = 1, opacity = 1;
    bool twoColour = false;
};

template <bool Blend>
void DrawRows(const Mapping& m, const Source& src, const Shading& s, platform::BgraImage& target, int rowBegin,
              int rowEnd) {
    const std::size_t count = m.columns.size();
    const int stride = target.width * 4;
    const ModeColours colours = ColoursOfMode(s.mode);
    RowCache<4> texelRows(m.columns);
    RowCache<1> meanRows(m.columns);
    std::vector<float> bgra(count * 4), local(s.twoColour ? count : 0);
    const float inv = 1.0f / 255.0f;
    for (int y = rowBegin; y < rowEnd; ++y) {
        const Tap& row = m.rows[static_cast<std::size_t>(y - m.cover.firstRow)];
        const float* top = texelRows.Get(src.texels, src.width, row.i0, row.i1);
        const float* bottom = texelRows.Get(src.texels, src.width, row.i1, row.i0);
        LerpRows(top, bottom, row.w, bgra.data(), count * 4);
        if (s.twoColour) {
            const float* mt = meanRows.Get(src.mean, src.width, row.i0, row.i1);
            const float* mb = meanRows.Get(src.mean, src.width, row.i1, row.i0);
            LerpRows(mt, mb, row.w, local.data(), count);
        }
        std::uint8_t* __restrict out =
            target.pixels.data() + static_cast<std::size_t>(y) * stride + m.cover.firstColumn * 4;
        const float* __restrict c = bgra.data();
        if (Blend || s.passThrough) {
            for (std::size_t i = 0; i < count; ++i, out += 4, c += 4) {
                float rgba[4];
                if (s.passThrough) {
                    rgba[0] = c[2] * inv;
                    rgba[1] = c[1] * inv;
                    rgba[2] = c[0] * inv;
                    rgba[3] = (s.useOpacity && c[3] == 255.0f) ? s.opacity : c[3] * inv;
                } else {
                    for (int k = 0; k < 3; ++k) rgba[k] = (c[2 - k] * inv + s.brightness - 0.5f) * s.contrast + 0.5f;
                    rgba[3] = c[3] * inv;
                    if (s.twoColour) {
                        const float grey = 0.2125f * rgba[0] + 0.7154f * rgba[1] + 0.0721f * rgba[2];
                        const float* chosen = local[i] >= grey + 0.06f ? colours.ink : colours.background;
                        rgba[0] = chosen[0];
                        rgba[1] = chosen[1];
                        rgba[2] = chosen[2];
                        rgba[3] = 1.0f;
                    }
                }
                Write<Blend>(out, rgba);
            }
        } else if (s.twoColour) {
            // Ink or background: the 8-bit colours chosen by a comparison.
            std::uint8_t inkPx[4], backgroundPx[4];
            for (int k = 0; k < 3; ++k) {
                inkPx[k] = Unorm8(colours.ink[2 - k]);
                backgroundPx[k] = Unorm8(colours.background[2 - k]);
            }
            inkPx[3] = backgroundPx[3] = 255;
            std::uint32_t inkWord = 0, backgroundWord = 0;
            std::memcpy(&inkWord, inkPx, 4);
            std::memcpy(&backgroundWord, backgroundPx, 4);
            const float* __restrict l = local.data();
            const float b = s.brightness - 0.5f, k = s.contrast;
            for (std::size_t i = 0; i < count; ++i, out += 4, c += 4) {
                const float red = (c[2] * inv + b) * k + 0.5f;
                const float green = (c[1] * inv + b) * k + 0.5f;
                const float blue = (c[0] * inv + b) * k + 0.5f;
                const float grey = 0.2125f * red + 0.7154f * green + 0.0721f * blue;
                const std::uint32_t word = l[i] >= grey + 0.06f ? inkWord : backgroundWord;
                std::memcpy(out, &word, 4);
            }
        } else {
            const float b = s.brightness - 0.5f, k = s.contrast;
            for (std::size_t i = 0; i < count; ++i, out += 4, c += 4) {
                out[0] = Unorm8((c[0] * inv + b) * k + 0.5f);
                out[1] = Unorm8((c[1] * inv + b) * k + 0.5f);
                out[2] = Unorm8((c[2] * inv + b) * k + 0.5f);
                out[3] = Unorm8(c[3] * inv);
            }
        }
    }
}

bool Draw(RenderDevice& device, const Mapping& m, const Source& src, const Shading& shading) {
    platform::BgraImage& target = device.Target();
    if (m.cover.Empty()) return true;
    const bool blend = device.BlendingEnabled();
    auto rows = [&](int begin, int end) {
        if (blend)
            DrawRows<true>(m, src, shading, target, begin, end);
        else
            DrawRows<false>(m, src, shading, target, begin, end);
    };
    const long long pixels = static_cast<long long>(m.columns.size()) * (m.cover.endRow - m.cover.firstRow);
    if (pixels < 65536) {
        rows(m.cover.firstRow, m.cover.endRow);
    } else {
        // Bands of rows, so that each keeps its row cache for a while.
        const int bands = std::max(1, std::min(64, (m.cover.endRow - m.cover.firstRow) / 16));
        const int grain = std::max(1, (m.cover.endRow - m.cover.firstRow) / bands);
        tbb::parallel_for(tbb::blocked_range<int>(m.cover.firstRow, m.cover.endRow, grain),
                          [&](const tbb::blocked_range<int>& r) { rows(r.begin(), r.end()); });
    }
    return true;
}

}  // namespace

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

const std::vector<float>& NeighbourhoodMean::For(const Texture& texture, int n, double stepX, double stepY) {
    const int w = texture.image.width, h = texture.image.height;
    if (serial_ == texture.serial && n_ == n && stepX_ == stepX && stepY_ == stepY && width_ == w && height_ == h &&
        !values_.empty())
        return values_;
    ++version_;
    serial_ = texture.serial;
    n_ = n;
    stepX_ = stepX;
    stepY_ = stepY;
    width_ = w;
    height_ = h;
    values_.resize(static_cast<std::size_t>(w) * h);  // kept between frames: no new pages each time
    if (w <= 0 || h <= 0) return values_;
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

    // Whole steps: a running sum over each residue class (two additions a texel, exact in float
    // since the sums are whole numbers far below 2^24); otherwise every tap.
    auto wholeStep = [n](double step) {
        return n > 0 && step >= 1 && step == std::floor(step) && step * (2 * n + 2) < 1e6;
    };
    const bool wholeX = wholeStep(stepX), wholeY = wholeStep(stepY);
    const long long kx = wholeX ? static_cast<long long>(stepX) : 0;
    const long long ky = wholeY ? static_cast<long long>(stepY) : 0;

    // Horizontal sums of red, row by row, over a row padded by wrapping.
    std::vector<float>& horizontal = horizontal_;
    horizontal.resize(static_cast<std::size_t>(w) * h);
    long long reach = 1;
    for (const AxisTap& t : across) reach = std::max(reach, std::llabs(t.offset) + 1);
    if (wholeX) reach = std::max(reach, (n + 1) * kx + 1);
    tbb::parallel_for(tbb::blocked_range<int>(0, h), [&](const tbb::blocked_range<int>& range) {
        std::vector<float> padded(static_cast<std::size_t>(w + 2 * reach + 1));
        for (int y = range.begin(); y < range.end(); ++y) {
            const std::uint8_t* row = texels + static_cast<std::size_t>(y) * w * 4;
            for (int x = 0; x < w; ++x) padded[static_cast<std::size_t>(reach + x)] = row[x * 4 + 2];
            for (long long i = 0; i < reach; ++i)
                padded[static_cast<std::size_t>(i)] = row[Wrap(i - reach, w) * 4 + 2];
            for (long long i = reach + w; i < static_cast<long long>(padded.size()); ++i)
                padded[static_cast<std::size_t>(i)] = row[Wrap(i - reach, w) * 4 + 2];
            float* out = horizontal.data() + static_cast<std::size_t>(y) * w;
            const float* at = padded.data() + reach;
            if (wholeX) {
                const long long first = std::min<long long>(kx, w);
                for (long long x = 0; x < first; ++x) {
                    float sum = 0;
                    for (int i = -n; i <= n; ++i) sum += at[x + i * kx];
                    out[x] = sum;
                }
                const long long ahead = n * kx, behind = (n + 1) * kx;
                for (long long x = first; x < w; ++x) out[x] = out[x - kx] + at[x + ahead] - at[x - behind];
                continue;
            }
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
    // Vertical sums of those, wrapping at the top and bottom; bands of rows, each starting its
    // running sums afresh.
    auto line = [&](long long y) { return horizontal.data() + static_cast<std::size_t>(Wrap(y, h)) * w; };
    const int bandRows = std::max<int>(64, static_cast<int>(ky) * 4);
    const int bands = (h + bandRows - 1) / bandRows;
    tbb::parallel_for(tbb::blocked_range<int>(0, bands), [&](const tbb::blocked_range<int>& range) {
        for (int band = range.begin(); band < range.end(); ++band) {
            const int begin = band * bandRows, end = std::min(h, begin + bandRows);
            for (int y = begin; y < end; ++y) {
                float* out = values_.data() + static_cast<std::size_t>(y) * w;
                if (wholeY && y - begin >= ky) {
                    const float* previous = out - static_cast<std::size_t>(ky) * w;
                    const float* add = line(y + n * ky);
                    const float* drop = line(y - (n + 1) * ky);
                    for (int x = 0; x < w; ++x) out[x] = previous[x] + add[x] - drop[x];
                    continue;
                }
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
            }
        }
    });
    tbb::parallel_for(tbb::blocked_range<int>(0, h), [&](const tbb::blocked_range<int>& range) {
        for (int y = range.begin(); y < range.end(); ++y) {
            float* out = values_.data() + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x) out[x] *= scale;
        }
    });
    return values_;
}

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
    const Mapping m = MapQuad(quad, target.width, target.height, tw, th);
    if (m.cover.Empty()) return true;
    const float* mean = nullptr;
    if (s.twoColour) {
        const NeighbourhoodParameters p = NeighbourhoodFor(textureWidth, textureHeight, displayWidth, tw, th);
        mean = mean_.For(texture, p.n, p.stepX, p.stepY).data();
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
    const bool blend = device.BlendingEnabled();
    for (int y = c.firstRow; y < c.endRow; ++y) {
        std::uint8_t* px = target.pixels.data() + (static_cast<std::size_t>(y) * target.width + c.firstColumn) * 4;
        for (int x = c.firstColumn; x < c.endColumn; ++x, px += 4) {
            if (blend)
                Write<true>(px, rgba);
            else
                Write<false>(px, rgba);
        }
    }
    return true;
}
