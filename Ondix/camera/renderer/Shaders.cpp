#include "camera/renderer/Shaders.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>

namespace {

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

// One destination pixel's sample positions.
struct SamplePoint {
    int x0, x1, y0, y1;
    float wx, wy;
};

inline SamplePoint PointAt(const Mapping& m, const Tap& column, const Tap& row) {
    if (!m.swapped) return {column.i0, column.i1, row.i0, row.i1, column.w, row.w};
    return {row.i0, row.i1, column.i0, column.i1, row.w, column.w};
}

inline void SampleBgra(const std::uint8_t* texels, int stride, const SamplePoint& p, float out[4]) {
    const std::uint8_t* a = texels + static_cast<std::size_t>(p.y0) * stride + p.x0 * 4;
    const std::uint8_t* b = texels + static_cast<std::size_t>(p.y0) * stride + p.x1 * 4;
    const std::uint8_t* c = texels + static_cast<std::size_t>(p.y1) * stride + p.x0 * 4;
    const std::uint8_t* d = texels + static_cast<std::size_t>(p.y1) * stride + p.x1 * 4;
    for (int k = 0; k < 4; ++k) {
        const float top = Lerp(a[k], b[k], p.wx);
        const float bottom = Lerp(c[k], d[k], p.wx);
        out[k] = Lerp(top, bottom, p.wy);
    }
}

inline float SampleMean(const float* mean, int width, const SamplePoint& p) {
    const float top = Lerp(mean[p.y0 * width + p.x0], mean[p.y0 * width + p.x1], p.wx);
    const float bottom = Lerp(mean[p.y1 * width + p.x0], mean[p.y1 * width + p.x1], p.wx);
    return Lerp(top, bottom, p.wy);
}

// Writes a colour (components 0-1) to a target pixel, blended or not.
template <bool Blend>
inline void Write(std::uint8_t* px, const float rgba[4]) {
    if (Blend) {
        const float a = std::clamp(rgba[3], 0.0f, 1.0f);
        for (int k = 0; k < 3; ++k) {
            const float src = std::clamp(rgba[2 - k], 0.0f, 1.0f);
            px[k] = ToUnorm8(a * src + (1.0f - a) * (px[k] / 255.0f));
        }
        px[3] = 0;
    } else {
        px[0] = ToUnorm8(rgba[2]);
        px[1] = ToUnorm8(rgba[1]);
        px[2] = ToUnorm8(rgba[0]);
        px[3] = ToUnorm8(rgba[3]);
    }
}

// The shading of one pixel by the shader's settings.
struct Shading {
    bool passThrough = false;
    bool useOpacity = false;
    int mode = 0;
    float brightness = 0, contrast = 1, opacity = 1;
    const float* mean = nullptr;  // for modes 1-10
    int meanWidth = 0;
};

template <bool Blend>
void DrawRows(const Mapping& m, const Texture& texture, const Shading& s, platform::BgraImage& target, int rowBegin,
              int rowEnd) {
    const std::uint8_t* texels = texture.image.pixels.data();
    const int texStride = texture.image.width * 4;
    const int stride = target.width * 4;
    const ModeColours colours = ColoursOfMode(s.mode);
    const bool twoColour = s.mode >= 1 && s.mode <= 10 && s.mean;
    for (int y = rowBegin; y < rowEnd; ++y) {
        const Tap& row = m.rows[static_cast<std::size_t>(y - m.cover.firstRow)];
        std::uint8_t* out = target.pixels.data() + static_cast<std::size_t>(y) * stride + m.cover.firstColumn * 4;
        for (std::size_t i = 0; i < m.columns.size(); ++i, out += 4) {
            const SamplePoint p = PointAt(m, m.columns[i], row);
            float bgra[4];
            SampleBgra(texels, texStride, p, bgra);
            float rgba[4];
            if (s.passThrough) {
                rgba[0] = bgra[2] / 255.0f;
                rgba[1] = bgra[1] / 255.0f;
                rgba[2] = bgra[0] / 255.0f;
                rgba[3] = (s.useOpacity && bgra[3] == 255.0f) ? s.opacity : bgra[3] / 255.0f;
            } else {
                for (int k = 0; k < 3; ++k)
                    rgba[k] = (bgra[2 - k] / 255.0f + s.brightness - 0.5f) * s.contrast + 0.5f;
                rgba[3] = bgra[3] / 255.0f;
                if (twoColour) {
                    const float grey = 0.2125f * rgba[0] + 0.7154f * rgba[1] + 0.0721f * rgba[2];
                    const float local = SampleMean(s.mean, s.meanWidth, p);
                    const float* c = local >= grey + 0.06f ? colours.ink : colours.background;
                    rgba[0] = c[0];
                    rgba[1] = c[1];
                    rgba[2] = c[2];
                    rgba[3] = 1.0f;
                }
            }
            Write<Blend>(out, rgba);
        }
    }
}

bool Draw(RenderDevice& device, const QuadPlacement& quad, const Texture& texture, const Shading& shading) {
    platform::BgraImage& target = device.Target();
    const int tw = texture.image.width, th = texture.image.height;
    if (tw <= 0 || th <= 0 || texture.image.pixels.size() < static_cast<std::size_t>(tw) * th * 4) return false;
    if (target.width <= 0 || target.height <= 0) return true;
    const Mapping m = MapQuad(quad, target.width, target.height, tw, th);
    if (m.cover.Empty()) return true;
    const bool blend = device.BlendingEnabled();
    auto rows = [&](int begin, int end) {
        if (blend)
            DrawRows<true>(m, texture, shading, target, begin, end);
        else
            DrawRows<false>(m, texture, shading, target, begin, end);
    };
    const long long pixels = static_cast<long long>(m.columns.size()) * (m.cover.endRow - m.cover.firstRow);
    if (pixels < 65536) {
        rows(m.cover.firstRow, m.cover.endRow);
    } else {
        cv::parallel_for_(cv::Range(m.cover.firstRow, m.cover.endRow),
                          [&](const cv::Range& r) { rows(r.start, r.end); });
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
    serial_ = texture.serial;
    n_ = n;
    stepX_ = stepX;
    stepY_ = stepY;
    width_ = w;
    height_ = h;
    values_.assign(static_cast<std::size_t>(w) * h, 0.0f);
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

    // Horizontal sums of red, row by row, over a row padded by wrapping.
    std::vector<float> horizontal(static_cast<std::size_t>(w) * h);
    long long reach = 1;
    for (const AxisTap& t : across) reach = std::max(reach, std::llabs(t.offset) + 1);
    cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& range) {
        std::vector<float> padded(static_cast<std::size_t>(w + 2 * reach + 1));
        for (int y = range.start; y < range.end; ++y) {
            const std::uint8_t* row = texels + static_cast<std::size_t>(y) * w * 4;
            for (long long i = 0; i < static_cast<long long>(padded.size()); ++i)
                padded[static_cast<std::size_t>(i)] = row[Wrap(i - reach, w) * 4 + 2];
            float* out = horizontal.data() + static_cast<std::size_t>(y) * w;
            std::fill(out, out + w, 0.0f);
            for (const AxisTap& t : across) {
                const float* src = padded.data() + reach + t.offset;
                if (t.w == 0.0f) {
                    for (int x = 0; x < w; ++x) out[x] += src[x];
                } else {
                    const float a = 1.0f - t.w, b = t.w;
                    for (int x = 0; x < w; ++x) out[x] += a * src[x] + b * src[x + 1];
                }
            }
        }
    });
    // Vertical sums of those, wrapping at the top and bottom.
    cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            float* out = values_.data() + static_cast<std::size_t>(y) * w;
            for (const AxisTap& t : down) {
                const float* r0 = horizontal.data() + static_cast<std::size_t>(Wrap(y + t.offset, h)) * w;
                if (t.w == 0.0f) {
                    for (int x = 0; x < w; ++x) out[x] += r0[x];
                } else {
                    const float* r1 = horizontal.data() + static_cast<std::size_t>(Wrap(y + t.offset + 1, h)) * w;
                    const float a = 1.0f - t.w, b = t.w;
                    for (int x = 0; x < w; ++x) out[x] += a * r0[x] + b * r1[x];
                }
            }
            for (int x = 0; x < w; ++x) out[x] *= scale;
        }
    });
    return values_;
}

bool TextureShader::Render(RenderDevice& device, const QuadPlacement& quad, const Texture& texture) {
    Shading s;
    s.passThrough = passThrough || useOpacity;
    s.useOpacity = useOpacity;
    s.mode = colourMode;
    s.brightness = brightness;
    s.contrast = contrast;
    s.opacity = opacity;
    if (!s.passThrough && colourMode >= 1 && colourMode <= 10) {
        const NeighbourhoodParameters p =
            NeighbourhoodFor(textureWidth, textureHeight, displayWidth, texture.image.width, texture.image.height);
        s.mean = mean_.For(texture, p.n, p.stepX, p.stepY).data();
        s.meanWidth = texture.image.width;
    }
    return Draw(device, quad, texture, s);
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
