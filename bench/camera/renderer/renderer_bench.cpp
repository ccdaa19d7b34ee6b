// Frame time of one render pass with a new 1920x1080 camera frame into a 1920x1080 view (main view
// and PIP with its overlay and icon) at zoom level 5: pass-through, mode 0 and each two-colour
// mode, against the 16.7 ms of a 60 Hz display, as wall time and as processor time per pass. Also
// the heaviest case, the whole frame at level 0, and the conversion of a finished image into the
// 24-bit rows a window paints.
//
// Run without arguments it measures on one core and on two (it starts itself again bound to the
// first one and the first two processors it may use); with --here it measures on the processors it
// was given (as under taskset).
#include <sched.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/renderer/GraphicsClass.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBudgetMs = 1000.0 / 60.0;
constexpr int kPasses = 40;

// Holds the render thread after its first pass, so that the benchmark runs the passes itself.
class HeldPacer : public RenderPacer {
public:
    void Wait() override {
        std::unique_lock<std::mutex> lock(mutex_);
        woken_.wait(lock, [this] { return wake_; });
    }
    void Wake() override {
        std::lock_guard<std::mutex> lock(mutex_);
        wake_ = true;
        woken_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool wake_ = false;
};

cv::Mat CameraPicture() {
    cv::Mat page(1080, 1920, CV_8UC3, cv::Scalar(225, 230, 235));
    cv::randn(page, cv::Scalar(225, 230, 235), cv::Scalar(6, 6, 6));
    for (int y = 80; y < 1040; y += 70)
        cv::putText(page, "The quick brown fox jumps over the lazy dog 0123456789", cv::Point(60, y),
                    cv::FONT_HERSHEY_SIMPLEX, 1.6, cv::Scalar(25, 25, 25), 3, cv::LINE_AA);
    return page;
}

std::shared_ptr<const CameraFrame> FrameOf(const cv::Mat& bgr) {
    auto frame = std::make_shared<CameraFrame>();
    frame->width = bgr.cols;
    frame->height = bgr.rows;
    frame->stride = bgr.cols * 3;
    frame->pixels.assign(bgr.datastart, bgr.dataend);
    return frame;
}

struct Figures {
    double medianMs = 0, meanMs = 0;
    double cpuMs = 0;  // processor time of the whole process per pass (all threads)
};

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

template <class Pass>
Figures Time(Pass pass) {
    for (int i = 0; i < 3; ++i) pass();
    std::vector<double> ms;
    const double cpuStart = ProcessCpuMs();
    for (int i = 0; i < kPasses; ++i) {
        const auto start = Clock::now();
        pass();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    Figures f;
    f.cpuMs = (ProcessCpuMs() - cpuStart) / kPasses;
    for (double m : ms) f.meanMs += m;
    f.meanMs /= ms.size();
    std::sort(ms.begin(), ms.end());
    f.medianMs = ms[ms.size() / 2];
    return f;
}

void Print(const char* what, const Figures& f) {
    std::printf("%-16s %9.2f ms %9.2f ms %8.1f fps %8.2f %9.2f ms %8.2f\n", what, f.medianMs, f.meanMs,
                1000.0 / f.medianMs, f.medianMs / kBudgetMs, f.cpuMs, f.cpuMs / kBudgetMs);
}

}  // namespace

void RunAll();

// Runs this program with --here, bound to `cores` of the processors this process may use.
int RunOn(int cores, const char* self) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    std::string names;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        CPU_SET(cpu, &chosen);
        names += (taken++ ? "," : "") + std::to_string(cpu);
    }
    if (CPU_COUNT(&chosen) < cores) return -1;
    std::printf("\n== %d core%s (processor%s %s)\n", cores, cores > 1 ? "s" : "", cores > 1 ? "s" : "",
                names.c_str());
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        sched_setaffinity(0, sizeof chosen, &chosen);
        execl(self, self, "--here", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) != "--here") {
        int failed = 0;
        for (int cores : {1, 2}) failed |= RunOn(cores, "/proc/self/exe") != 0;
        return failed;
    }
    double load[3] = {0, 0, 0};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
        std::fclose(f);
    }
    std::printf("processors: %u of %ld, load average %.1f (other work shares the processors: figures are upper "
                "bounds)\n",
                std::thread::hardware_concurrency(), sysconf(_SC_NPROCESSORS_ONLN), load[0]);
    RunAll();
    return 0;
}

void RunAll() {
    std::printf("%-16s %12s %12s %12s %8s %12s %8s\n", "pass", "median", "mean", "rate", "/16.7ms", "cpu", "/16.7ms");
    cv::setNumThreads(0);  // OpenCV's own threads only for the test picture
    const cv::Mat picture = CameraPicture();
    // Frames made ahead: a new frame each pass, as a camera delivers them.
    std::vector<std::shared_ptr<const CameraFrame>> frames;
    for (int i = 0; i < 4; ++i) frames.push_back(FrameOf(picture));

    // Pass-through: the picture drawn without filters (as the capture pass draws), with the PIP.
    {
        RenderDevice device;
        device.Initialize(1920, 1080);
        TextureShader shader;
        PipOverlay overlay;
        ColorShader colours;
        CameraView view;
        view.quad.viewWidth = view.quad.frameWidth = 1920;
        view.quad.viewHeight = view.quad.frameHeight = 1080;
        view.quad.zoom = ZoomOfLevel(5);
        std::uint64_t serial = 0;
        Texture texture;
        std::size_t next = 0;
        Print("pass-through", Time([&] {
                  const CameraFrame& frame = *frames[next++ % frames.size()];
                  const cv::Mat bgr(frame.height, frame.width, CV_8UC3, const_cast<std::uint8_t*>(frame.pixels.data()));
                  texture.image.width = frame.width;
                  texture.image.height = frame.height;
                  texture.image.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
                  cv::Mat bgra(frame.height, frame.width, CV_8UC4, texture.image.pixels.data());
                  cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
                  texture.serial = ++serial;
                  texture.opaque = true;
                  device.SetBackBufferRenderTarget();
                  device.ClearTarget(0, 0, 0, 1);
                  shader.RenderPlain(device, view.quad.Prepare(0.1f, 0.1f, 0, FrameQuad::kMainView), texture);
                  device.EnableAlphaBlending();
                  shader.RenderOverlay(device, view.quad.Prepare(100, 100, 0, FrameQuad::kPip), texture);
                  const PipGeometry g = ComputePipGeometry(view);
                  overlay.Update(g.band.left, g.band.bottom, g.band.right, g.band.top, g.visible.left, g.visible.top,
                                 g.visible.right, g.visible.bottom);
                  overlay.Render(device, colours);
                  device.DisableAlphaBlending();
                  device.Present();
              }));
    }

    // The renderer's own passes, modes 0-10.
    GraphicsClass::Services services;
    services.pacer = std::make_shared<HeldPacer>();
    GraphicsClass renderer(services);
    if (renderer.Initialize(1920, 1080) != 0) {
        std::printf("the renderer did not start\n");
        return;
    }
    renderer.SetTextureSize(1920, 1080);
    renderer.SetFrameSize(1920, 1080);
    renderer.ChangeView([](CameraView& v) {
        v.quad.zoom = ZoomOfLevel(5);
        v.panX = 0.1f;
        v.panY = 0.1f;
        v.pipVisible = true;
        v.pipFadePercent = 100;
    });
    auto passes = [&](const char* name, int mode) {
        renderer.SetColourFilter(mode, mode == 0 ? 0.1f : 0.0f, mode == 0 ? 1.2f : 1.0f);
        std::size_t next = 0;
        Print(name, Time([&] {
                  renderer.OfferFrame(frames[next++ % frames.size()]);
                  renderer.RenderFrame();
              }));
    };
    for (int mode = 0; mode <= 10; ++mode) {
        char name[32];
        std::snprintf(name, sizeof name, "mode %d", mode);
        passes(name, mode);
    }
    // The whole frame in view: every texel is drawn and filtered.
    renderer.ChangeView([](CameraView& v) {
        v.quad.zoom = 1.0f;
        v.panX = v.panY = 0;
    });
    passes("level 0, mode 0", 0);
    passes("level 0, mode 1", 1);
    renderer.Shutdown();

    // What a window does with a finished image before it can blit it: 24-bit rows.
    {
        platform::BgraImage image;
        image.width = 1920;
        image.height = 1080;
        image.pixels.assign(static_cast<std::size_t>(1920) * 1080 * 4, 128);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(1920) * 1080 * 3);
        Print("image to rows", Time([&] {
                  const cv::Mat bgra(1080, 1920, CV_8UC4, image.pixels.data());
                  cv::Mat out(1080, 1920, CV_8UC3, rgb.data());
                  cv::cvtColor(bgra, out, cv::COLOR_BGRA2RGB);
              }));
    }
}
