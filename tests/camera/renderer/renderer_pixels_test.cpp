// Every pixel the renderer draws, without a display: a frame at 1:1, the eight texture maps, the
// colour modes on a printed page, the neighbourhood filter against a direct reference, the icon
// overlay's opacity, and the PIP with its overlay and icon in a whole pass.
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/renderer/DrawingHelpers.h"
#include "camera/renderer/GraphicsClass.h"
#include "camera/renderer/RenderDevice.h"
#include "camera/renderer/Shaders.h"
#include "renderer_test_support.h"
#include "tests/shell/config/config_sandbox.h"

namespace {

Texture TextureOf(const cv::Mat& bgr, std::uint64_t serial = 1) {
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    Texture t;
    t.image.width = bgra.cols;
    t.image.height = bgra.rows;
    t.image.pixels.assign(bgra.datastart, bgra.dataend);
    t.serial = serial;
    t.opaque = true;  // as a camera frame
    return t;
}

// A rectangle of w x h centred in the view.
QuadPlacement Centred(double w, double h, TextureMap map = {}) {
    QuadPlacement q;
    q.rect = {static_cast<float>(-w / 2), static_cast<float>(h / 2), static_cast<float>(w / 2), static_cast<float>(-h / 2)};
    q.map = map;
    return q;
}

// Draws a texture with a shader into a target of w x h cleared to opaque black.
platform::BgraImage DrawWith(TextureShader& shader, const Texture& texture, int w, int h, const QuadPlacement& quad) {
    RenderDevice device;
    device.Initialize(w, h);
    device.SetBackBufferRenderTarget();
    device.ClearTarget(0, 0, 0, 1);
    shader.Render(device, quad, texture);
    return *device.Present();
}

TEST(RendererPixels, AFrameDrawnOneToOneEqualsItsSource) {
    const cv::Mat picture = AsymmetricPicture(64, 48);
    for (bool passThrough : {true, false}) {
        TextureShader shader;
        shader.passThrough = passThrough;
        const platform::BgraImage out = DrawWith(shader, TextureOf(picture), 64, 48, Centred(64, 48));
        EXPECT_EQ(cv::norm(BgrOf(out), picture, cv::NORM_INF), 0.0) << passThrough;
    }
}

TEST(RendererPixels, TheEightTextureMapsAreOpenCvsTurnsAndMirror) {
    const cv::Mat picture = AsymmetricPicture(40, 30);
    // Quarter turns of the map and the turn they show; the mirror comes after the turn.
    struct Case {
        int quarterTurns;
        int rotateCode;  // -1: none
    };
    for (const Case& c : {Case{0, -1}, Case{1, cv::ROTATE_90_COUNTERCLOCKWISE}, Case{2, cv::ROTATE_180},
                          Case{3, cv::ROTATE_90_CLOCKWISE}}) {
        for (bool mirrored : {false, true}) {
            cv::Mat expected = picture.clone();
            if (c.rotateCode >= 0) cv::rotate(picture, expected, c.rotateCode);
            if (mirrored) cv::flip(expected, expected, 1);
            TextureShader shader;
            shader.passThrough = true;
            const platform::BgraImage out = DrawWith(shader, TextureOf(picture), expected.cols, expected.rows,
                                                     Centred(expected.cols, expected.rows, {c.quarterTurns, mirrored}));
            EXPECT_EQ(cv::norm(BgrOf(out), expected, cv::NORM_INF), 0.0)
                << "turns " << c.quarterTurns << " mirrored " << mirrored;
        }
    }
}

TEST(RendererPixels, ColourModesTurnAPrintedPageIntoTwoColours) {
    const cv::Mat page = PrintedPage(640, 360);  // large enough for a neighbourhood (n = 1)
    cv::Mat grey;
    cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
    cv::Mat printMask = grey < 60;
    cv::Mat nearPrint;
    cv::dilate(grey < 200, nearPrint, cv::Mat::ones(9, 9, CV_8U));
    const cv::Mat paperMask = ~nearPrint;

    TextureShader neutral;
    neutral.textureWidth = 640;
    neutral.textureHeight = 360;
    neutral.displayWidth = 640;
    EXPECT_EQ(cv::norm(BgrOf(DrawWith(neutral, TextureOf(page), 640, 360, Centred(640, 360))), page, cv::NORM_INF), 0.0)
        << "mode 0 at neutral brightness and contrast";

    cv::Mat inverse;
    for (int mode = 1; mode <= 10; ++mode) {
        TextureShader shader = neutral;
        shader.colourMode = mode;
        const cv::Mat out = BgrOf(DrawWith(shader, TextureOf(page), 640, 360, Centred(640, 360)));
        const ModeColours colours = ColoursOfMode(mode);
        const cv::Vec3b ink(colours.ink[2] * 255, colours.ink[1] * 255, colours.ink[0] * 255);
        const cv::Vec3b background(colours.background[2] * 255, colours.background[1] * 255,
                                   colours.background[0] * 255);
        int inkOnPrint = 0, printPixels = 0, other = 0;
        for (int y = 0; y < out.rows; ++y)
            for (int x = 0; x < out.cols; ++x) {
                const cv::Vec3b px = out.at<cv::Vec3b>(y, x);
                if (px != ink && px != background) ++other;
                if (paperMask.at<std::uint8_t>(y, x)) { EXPECT_EQ(px, background) << mode << " at " << x << "," << y; }
                if (printMask.at<std::uint8_t>(y, x)) {
                    ++printPixels;
                    inkOnPrint += px == ink;
                }
                if (HasFailure()) return;
            }
        EXPECT_EQ(other, 0) << mode;
        // Ink is print darker than its neighbourhood: the inside of a thick stroke, whose
        // neighbours are dark too, may not count, so most of the print, not all of it.
        EXPECT_GT(inkOnPrint, printPixels * 3 / 4) << "mode " << mode << ": print in the ink colour";
        if (mode == 1) inverse = out.clone();
        if (mode == 2) {
            cv::Mat flipped;
            cv::bitwise_not(inverse, flipped);
            cv::Mat diff;
            cv::absdiff(out, flipped, diff);
            cv::Mat differing;
            cv::cvtColor(diff, differing, cv::COLOR_BGR2GRAY);
            EXPECT_EQ(cv::countNonZero(differing), 0) << "mode 2 is mode 1 the other way round";
        }
    }
}

// The shader's formula computed directly at one pixel, sampling the texture as the device does.
struct Reference {
    cv::Mat bgr;  // CV_64FC3, 0-1
    double Sample(double tx, double ty, int channel) const {
        const int w = bgr.cols, h = bgr.rows;
        const double fx = std::floor(tx), fy = std::floor(ty);
        auto at = [&](double x, double y) {
            const int xi = ((static_cast<int>(x) % w) + w) % w, yi = ((static_cast<int>(y) % h) + h) % h;
            return bgr.at<cv::Vec3d>(yi, xi)[channel];
        };
        const double wx = tx - fx, wy = ty - fy;
        const double top = at(fx, fy) + wx * (at(fx + 1, fy) - at(fx, fy));
        const double bottom = at(fx, fy + 1) + wx * (at(fx + 1, fy + 1) - at(fx, fy + 1));
        return top + wy * (bottom - top);
    }
    double Mean(double tx, double ty, int n, double stepX, double stepY) const {
        double sum = 0;
        for (int i = -n; i <= n; ++i)
            for (int j = -n; j <= n; ++j) sum += Sample(tx + i * stepX, ty + j * stepY, 2);
        return sum / ((2 * n + 1) * (2 * n + 1));
    }
};

Reference ReferenceOf(const cv::Mat& picture) {
    Reference r;
    picture.convertTo(r.bgr, CV_64FC3, 1.0 / 255);
    return r;
}

TEST(RendererPixels, TheFastNeighbourhoodMeanMatchesTheDirectOne) {
    cv::Mat noise(36, 64, CV_8UC3);
    cv::randu(noise, 0, 256);
    cv::Mat smooth;
    cv::GaussianBlur(PrintedPage(640, 360), smooth, cv::Size(0, 0), 6);
    cv::resize(smooth, smooth, cv::Size(64, 36), 0, 0, cv::INTER_AREA);
    struct Case {
        const char* what;
        cv::Mat picture;
        double step;  // texel offset between samples
    };
    for (const Case& c : {Case{"noise, whole step", noise, 2.0}, Case{"noise, step 0", noise, 0.0},
                          Case{"smooth, fractional step", smooth, 1.37}, Case{"noise, fractional step", noise, 1.37}}) {
        const Texture texture = TextureOf(c.picture);
        const Reference ref = ReferenceOf(c.picture);
        NeighbourhoodMean fast;
        const int n = 6;
        const std::vector<float>& mean = fast.For(texture, n, c.step, c.step);
        // The stated bound: a quarter of the largest second difference of red along x plus along y.
        double d2x = 0, d2y = 0;
        const int w = c.picture.cols, h = c.picture.rows;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                auto red = [&](int xx, int yy) { return ref.bgr.at<cv::Vec3d>((yy + h) % h, (xx + w) % w)[2]; };
                d2x = std::max(d2x, std::fabs(red(x - 1, y) - 2 * red(x, y) + red(x + 1, y)));
                d2y = std::max(d2y, std::fabs(red(x, y - 1) - 2 * red(x, y) + red(x, y + 1)));
            }
        const bool whole = c.step == std::floor(c.step);
        const double bound = whole ? 1e-5 : 0.25 * (d2x + d2y) + 1e-5;
        double worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                worst = std::max(worst, std::fabs(mean[static_cast<std::size_t>(y) * w + x] - ref.Mean(x, y, n, c.step, c.step)));
        EXPECT_LE(worst, bound) << c.what;
        if (!whole && std::string(c.what).find("smooth") != std::string::npos) { EXPECT_LT(worst, 0.01) << c.what; }
    }
}

// The two short cuts of a pass give exactly what the full computation gives: a camera frame marked
// opaque (no alpha channel read) and the mean computed only over the texels a draw reads.
TEST(RendererPixels, AnOpaqueFrameAndAPartOfTheMeanGiveWhatTheWholeGives) {
    cv::Mat picture(36, 64, CV_8UC3);
    cv::randu(picture, 0, 256);
    const Texture opaque = TextureOf(picture);
    Texture general = opaque;
    general.opaque = false;
    struct Draw {
        const char* what;
        int mode;
        TextureMap map;
        bool overlay;
    };
    const Draw draws[] = {
        {"mode 0, adjusted", 0, {}, false},        {"mode 1", 1, {}, false},
        {"mode 9, a quarter turn", 9, {1, false}, false}, {"mode 4, mirrored", 4, {2, true}, false},
        {"overlay", 0, {3, false}, true},
    };
    for (const Draw& d : draws) {
        SCOPED_TRACE(d.what);
        // Magnified and off centre: fractional weights and texels wrapping at the edges.
        QuadPlacement quad = Centred(64 * 2.3, 36 * 2.3, d.map);
        quad.rect.left += 17;
        quad.rect.right += 17;
        auto draw = [&](const Texture& texture) {
            TextureShader shader;
            shader.colourMode = d.mode;
            shader.brightness = d.mode == 0 ? 0.1f : 0.0f;
            shader.contrast = d.mode == 0 ? 1.3f : 1.0f;
            shader.opacity = 0.6f;
            shader.textureWidth = 64;
            shader.textureHeight = 36;
            shader.displayWidth = 64 * 2.3f;
            RenderDevice device;
            device.Initialize(96, 60);
            device.SetBackBufferRenderTarget();
            device.ClearTarget(0.2f, 0.4f, 0.6f, 1);
            if (d.overlay) {
                device.EnableAlphaBlending();
                shader.RenderOverlay(device, quad, texture);
            } else {
                shader.Render(device, quad, texture);
            }
            return device.Present()->pixels;
        };
        EXPECT_EQ(draw(opaque), draw(general));
    }

    // Whole steps: the mean of a region equals the whole texture's there.
    NeighbourhoodMean whole;
    const std::vector<float> all = whole.For(opaque, 3, 2.0, 3.0);
    for (const NeighbourhoodMean::TexelRegion region :
         {NeighbourhoodMean::TexelRegion{10, 50, 5, 30}, {0, 64, 0, 1}, {63, 64, 0, 36}, {0, 64, 0, 36}}) {
        NeighbourhoodMean part;
        const std::vector<float>& values = part.For(opaque, 3, 2.0, 3.0, region);
        for (int y = region.y0; y < region.y1; ++y)
            for (int x = region.x0; x < region.x1; ++x)
                ASSERT_EQ(values[static_cast<std::size_t>(y) * 64 + x], all[static_cast<std::size_t>(y) * 64 + x])
                    << x << "," << y;
    }
}

TEST(RendererPixels, TheTwoColourFilterMatchesTheFormulaPixelByPixel) {
    cv::Mat picture(36, 64, CV_8UC3);
    cv::randu(picture, 0, 256);
    cv::GaussianBlur(picture, picture, cv::Size(3, 3), 0);
    const Reference ref = ReferenceOf(picture);
    TextureShader shader;
    shader.colourMode = 5;
    shader.brightness = 0.05f;
    shader.contrast = 1.3f;
    // The reported size of a full-HD camera with the frame drawn at 4 x 1920: k = 60, which is 2
    // texels of this small texture in each direction, n = 6.
    shader.textureWidth = 1920;
    shader.textureHeight = 1080;
    shader.displayWidth = 7680;
    const int w = 100, h = 60;  // the texture stretched: samples fall between texels
    const platform::BgraImage outImage = DrawWith(shader, TextureOf(picture), w, h, Centred(w, h));
    const cv::Mat out = BgrOf(outImage);
    const ModeColours colours = ColoursOfMode(5);
    int compared = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double tx = (x + 0.5) / w * 64 - 0.5, ty = (y + 0.5) / h * 36 - 0.5;
            double rgb[3];
            for (int k = 0; k < 3; ++k) rgb[k] = (ref.Sample(tx, ty, 2 - k) + 0.05 - 0.5) * 1.3 + 0.5;
            const double grey = 0.2125 * rgb[0] + 0.7154 * rgb[1] + 0.0721 * rgb[2];
            const double margin = ref.Mean(tx, ty, 6, 2.0, 2.0) - (grey + 0.06);
            if (std::fabs(margin) < 1e-4) continue;
            const float* c = margin >= 0 ? colours.ink : colours.background;
            const cv::Vec3b expected(c[2] * 255, c[1] * 255, c[0] * 255);
            ASSERT_EQ(out.at<cv::Vec3b>(y, x), expected) << x << "," << y;
            ++compared;
        }
    EXPECT_GT(compared, w * h * 9 / 10);
}

TEST(RendererPixels, TheIconOverlayKeepsTransparentEdgesAndMakesOpaqueTexelsTranslucent) {
    IconQuad icon;
    ASSERT_TRUE(icon.Initialize("POINT"));
    const platform::BgraImage& texels = icon.texture().image;
    ASSERT_EQ(texels.width, 100);
    ASSERT_EQ(texels.height, 100);
    EXPECT_EQ(texels.pixels[3], 0) << "transparent corner";

    TextureShader shader;
    shader.opacity = 0.4f;
    RenderDevice device;
    device.Initialize(100, 100);
    device.SetBackBufferRenderTarget();
    device.ClearTarget(0, 0, 1, 1);  // blue underneath
    icon.Update(-50, 50, 50, -50);
    shader.RenderOverlay(device, icon.placement(), icon.texture());
    const platform::BgraImage unblended = *device.Present();
    int opaque = 0;
    for (std::size_t i = 0; i < texels.pixels.size(); i += 4) {
        if (texels.pixels[i + 3] == 255) {
            ++opaque;
            EXPECT_EQ(unblended.pixels[i + 3], 102) << "alpha 0.4";
        } else {
            EXPECT_EQ(unblended.pixels[i + 3], texels.pixels[i + 3]);
        }
    }
    EXPECT_GT(opaque, 500);

    device.SetBackBufferRenderTarget();
    device.ClearTarget(0, 0, 1, 1);
    device.EnableAlphaBlending();
    shader.RenderOverlay(device, icon.placement(), icon.texture());
    const platform::BgraImage blended = *device.Present();
    for (std::size_t i = 0; i < texels.pixels.size(); i += 4) {
        const std::uint8_t a = texels.pixels[i + 3];
        if (a == 0) { EXPECT_EQ(blended.pixels[i], 255) << "blue shows through"; }
        if (a == 255) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(blended.pixels[i + k], 0.4 * texels.pixels[i + k] + 0.6 * (k == 0 ? 255 : 0), 1.0);
        }
    }
}

TEST(RendererPixels, APassDrawsTheZoomedViewThePipItsOverlayAndTheIcon) {
    ConfigSandbox config;
    GraphicsClass::Services services;
    auto pacer = std::make_shared<SteppedPacer>();
    services.pacer = pacer;
    services.clock = std::make_shared<FakeClock>();
    FakeViewer viewer;
    GraphicsClass renderer(services);
    renderer.viewer = &viewer;
    ASSERT_EQ(renderer.Initialize(400, 300), 0);
    ASSERT_TRUE(pacer->WaitIdle());
    // A frame in four colours, one per quadrant.
    cv::Mat picture(300, 400, CV_8UC3);
    picture(cv::Rect(0, 0, 200, 150)).setTo(cv::Scalar(0, 0, 200));      // red, top left
    picture(cv::Rect(200, 0, 200, 150)).setTo(cv::Scalar(0, 200, 0));    // green, top right
    picture(cv::Rect(0, 150, 200, 150)).setTo(cv::Scalar(200, 0, 0));    // blue, bottom left
    picture(cv::Rect(200, 150, 200, 150)).setTo(cv::Scalar(200, 200, 200));  // white, bottom right
    renderer.SetTextureSize(400, 300);
    renderer.SetFrameSize(400, 300);
    ASSERT_TRUE(renderer.OfferFrame(FrameOf(picture)));
    renderer.ZoomIn();  // level 1, restore level 5
    renderer.ChangeView([](CameraView& v) {
        v.quad.zoom = 2;
        v.panX = 0.25f;  // the centre of the left half
        v.panY = -0.25f; // ... of the top half: the view shows the red quadrant
    });
    renderer.ShowPip();
    ASSERT_TRUE(pacer->Run(1));
    const auto image = viewer.lastImage();
    ASSERT_TRUE(image);
    const cv::Mat out = BgrOf(*image);
    auto at = [&](float x, float y) {  // centred view coordinates
        return out.at<cv::Vec3b>(static_cast<int>(150 - y), static_cast<int>(x + 200));
    };
    EXPECT_EQ(at(-150, 100), cv::Vec3b(0, 0, 200)) << "main view: the red quadrant";
    // PIP: x 100..200, y -150..-75. Its visible region is its top-left quarter (x 100..150, y
    // -112.5..-75): red frame under red overlay; the rest of the PIP shows the frame under the
    // grey band (the band covers the whole PIP at its start values).
    const cv::Vec3b grey = at(190, -140);  // white quadrant under grey
    EXPECT_NEAR(grey[0], 0.5 * 127.5 + 0.5 * 200, 1.5);
    const cv::Vec3b green = at(190, -80);  // green quadrant under grey
    EXPECT_NEAR(green[1], 0.5 * 127.5 + 0.5 * 200, 1.5);
    EXPECT_NEAR(green[2], 0.5 * 127.5, 1.5);
    const cv::Vec3b redUnderRed = at(104, -79);  // inside the visible region, outside the icon
    EXPECT_NEAR(redUnderRed[2], 0.5 * 255 + 0.5 * (0.5 * 127.5 + 0.5 * 200), 1.5);
    EXPECT_NEAR(redUnderRed[1], 0.5 * (0.5 * 127.5), 1.5);
    // The pointer icon (100 x fit / (2 zoom) = 25 pixels) is centred on the PIP point of the
    // view centre (125, -93.75): the middle of its arrow is yellow-ish over red.
    bool yellowish = false;
    for (int dx = -6; dx <= 6 && !yellowish; ++dx)
        for (int dy = -6; dy <= 6 && !yellowish; ++dy) {
            const cv::Vec3b px = at(125.0f + dx, -93.75f + dy);
            yellowish = px[1] > 180 && px[2] > 180 && px[0] < 80;
        }
    EXPECT_TRUE(yellowish);
    EXPECT_EQ(at(-190, -140), cv::Vec3b(0, 0, 200)) << "outside the PIP: the main view";
    renderer.viewer = nullptr;
    renderer.Shutdown();
}

}  // namespace
