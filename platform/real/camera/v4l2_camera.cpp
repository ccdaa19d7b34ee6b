// Cameras through V4L2: capture nodes found with QUERYCAP, formats from ENUM_FMT and
// ENUM_FRAMESIZES, controls through QUERYCTRL, G_CTRL and S_CTRL; frames through OpenCV.
#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/real/camera/v4l2_mapping.h"
#include "platform/real/camera/video_stream.h"

namespace platform {

namespace {

// A signal can interrupt the call before it is done; only that case is repeated. Other failures
// return -1 with errno as the call left it.
int xioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = ::ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

// Follows links to the real path; an empty string means that the path does not exist or cannot be
// resolved.
std::string resolve(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The /dev/v4l/by-id links with the nodes they lead to.
std::vector<std::pair<std::string, std::string>> byIdLinks() {
    std::vector<std::pair<std::string, std::string>> links;
    const std::string folder = "/dev/v4l/by-id";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return links;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string link = folder + "/" + entry->d_name;
        std::string target = resolve(link);
        // A link whose node is gone resolves to nothing and is left out.
        if (!target.empty()) links.emplace_back(link, target);
    }
    ::closedir(dir);
    // readdir promises no order, so sorting gives stablePath the same list from one call to the
    // next.
    std::sort(links.begin(), links.end());
    return links;
}

// The /dev/videoN nodes in number order.
std::vector<std::string> videoNodes() {
    std::vector<std::pair<int, std::string>> nodes;
    DIR* dir = ::opendir("/dev");
    if (!dir) return {};
    while (dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, "video", 5) != 0) continue;
        char* end = nullptr;
        long n = std::strtol(entry->d_name + 5, &end, 10);
        // The rest of the name must be a number and nothing else: "video2" gives 2, while "video"
        // has no digits and "video2x" has a tail, so both are skipped.
        if (end == entry->d_name + 5 || *end != '\0') continue;
        nodes.emplace_back(static_cast<int>(n), std::string("/dev/") + entry->d_name);
    }
    ::closedir(dir);
    // Sorting on the number puts video2 before video10, which sorting on the names would reverse.
    std::sort(nodes.begin(), nodes.end());
    std::vector<std::string> paths;
    for (auto& n : nodes) paths.push_back(n.second);
    return paths;
}

// Opens a node and checks that it captures video; -1 otherwise. `card` receives its name.
int openCaptureNode(const std::string& node, std::string* card) {
    // The caller owns the descriptor returned and must close it. O_CLOEXEC keeps it out of
    // programs this process starts.
    int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    v4l2_capability cap{};
    // One camera can have several nodes, some of them for metadata, so the name alone does not
    // show that a node captures video.
    if (xioctl(fd, VIDIOC_QUERYCAP, &cap) != 0 || !v4l2::isCaptureNode(cap.capabilities, cap.device_caps)) {
        ::close(fd);
        return -1;
    }
    if (card) *card = v4l2::cardName(cap.card, sizeof(cap.card));
    return fd;
}

// A device works through two handles: its own descriptor serves the format and control queries,
// while frames come from a separate stream that start opens on the same node. setFormat only
// remembers a choice, which start then applies to the stream. The device owns the descriptor from
// construction on and closes it after stopping the stream.
class V4l2Device : public CameraDevice {
public:
    V4l2Device(int fd, std::string node) : fd_(fd), node_(std::move(node)) {}
    ~V4l2Device() override {
        stop();
        ::close(fd_);
    }

    std::vector<CameraFormat> formats() override {
        std::vector<CameraFormat> list;
        for (std::uint32_t i = 0;; ++i) {
            v4l2_fmtdesc desc{};
            desc.index = i;
            desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            // The driver gives no count; a refused index is the normal end of the list. The size
            // loop below ends the same way, so a pixel format without listed sizes adds no entry.
            if (xioctl(fd_, VIDIOC_ENUM_FMT, &desc) != 0) break;
            for (std::uint32_t j = 0;; ++j) {
                v4l2_frmsizeenum size{};
                size.index = j;
                size.pixel_format = desc.pixelformat;
                if (xioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
                if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                    list.push_back(v4l2::formatFromFourcc(desc.pixelformat, static_cast<int>(size.discrete.width),
                                                          static_cast<int>(size.discrete.height)));
                } else {
                    // A stepwise or continuous answer describes the whole range in one entry, so
                    // it is turned into a set of sizes and the size loop ends after it.
                    for (auto [w, h] : v4l2::stepwiseSizes(
                             static_cast<int>(size.stepwise.min_width), static_cast<int>(size.stepwise.min_height),
                             static_cast<int>(size.stepwise.max_width), static_cast<int>(size.stepwise.max_height)))
                        list.push_back(v4l2::formatFromFourcc(desc.pixelformat, w, h));
                    break;
                }
            }
        }
        return list;
    }

    bool setFormat(const CameraFormat& format) override {
        std::uint32_t fourcc = v4l2::fourccFromFormat(format.pixelFormat);
        // Zero stands for a pixel format name without a V4L2 code.
        if (fourcc == 0) return false;
        v4l2_format f{};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        f.fmt.pix.pixelformat = fourcc;
        f.fmt.pix.width = static_cast<std::uint32_t>(format.width);
        f.fmt.pix.height = static_cast<std::uint32_t>(format.height);
        f.fmt.pix.field = V4L2_FIELD_ANY;
        // TRY_FMT leaves the device unchanged, but the driver may answer with the nearest format
        // it supports. So the answer is compared with the request: if 1000x700 comes back as
        // 1280x720, the call returns false and an earlier choice stays in force.
        if (xioctl(fd_, VIDIOC_TRY_FMT, &f) != 0 || f.fmt.pix.pixelformat != fourcc ||
            static_cast<int>(f.fmt.pix.width) != format.width || static_cast<int>(f.fmt.pix.height) != format.height)
            return false;
        chosen_ = format;
        haveChosen_ = true;
        return true;
    }

    // A choice made through setFormat wins over the driver's setting, since it is not sent to the
    // device before start. If the driver cannot answer either, the result is a default-constructed
    // format.
    CameraFormat currentFormat() override {
        if (haveChosen_) return chosen_;
        v4l2_format f{};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd_, VIDIOC_G_FMT, &f) != 0) return CameraFormat{};
        return v4l2::formatFromFourcc(f.fmt.pix.pixelformat, static_cast<int>(f.fmt.pix.width),
                                      static_cast<int>(f.fmt.pix.height));
    }

    bool queryControl(CameraControl control, CameraControlRange& range) override {
        v4l2_queryctrl q{};
        q.id = v4l2::controlId(control);
        // A control that the driver lists but marks disabled counts as missing; range is then left
        // untouched.
        if (xioctl(fd_, VIDIOC_QUERYCTRL, &q) != 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED)) return false;
        range.minimum = q.minimum;
        range.maximum = q.maximum;
        range.step = q.step;
        range.defaultValue = q.default_value;
        range.flags = CAMERA_CONTROL_FLAGS_MANUAL;
        return true;
    }

    // On failure value keeps what the caller put in it.
    bool getControl(CameraControl control, std::int32_t& value) override {
        v4l2_control c{};
        c.id = v4l2::controlId(control);
        if (xioctl(fd_, VIDIOC_G_CTRL, &c) != 0) return false;
        value = c.value;
        return true;
    }

    // The flags argument is ignored; the value goes to the driver as it is, and the result tells
    // whether the driver accepted it.
    bool setControl(CameraControl control, std::int32_t value, std::uint32_t) override {
        v4l2_control c{};
        c.id = v4l2::controlId(control);
        c.value = value;
        return xioctl(fd_, VIDIOC_S_CTRL, &c) == 0;
    }

    // The stream stays local until it has started, so a failure on the way destroys it and leaves
    // the device ready for another start. A second start without a stop between is refused.
    bool start(CameraFrameCallback callback) override {
        if (stream_) return false;
        auto stream = openVideoStream(node_, VideoStream::Source::V4l2Node);
        if (!stream) return false;
        CameraFormat format = currentFormat();
        std::uint32_t fourcc = v4l2::fourccFromFormat(format.pixelFormat);
        // Without a choice from setFormat the stream keeps the format it opened with.
        if (haveChosen_ && !stream->configure(fourcc, format.width, format.height)) return false;
        // The end callback is handed over here, so it has to be set before start to be sure of
        // reaching this stream.
        if (!stream->start(std::move(callback), onEnded_)) return false;
        stream_ = std::move(stream);
        return true;
    }

    void setStreamEndCallback(CameraStreamEndCallback onEnded) override { onEnded_ = std::move(onEnded); }

    // Can be called repeatedly or before start. A stream that ended by itself still occupies
    // stream_, so stop is needed before the device can start again.
    void stop() override {
        if (stream_) stream_->stop();
        stream_.reset();
    }

private:
    int fd_;
    std::string node_;
    CameraFormat chosen_;
    bool haveChosen_ = false;
    std::unique_ptr<VideoStream> stream_;
    CameraStreamEndCallback onEnded_;
};

class V4l2Camera : public Camera {
public:
    std::vector<CameraDeviceInfo> devices() override {
        std::vector<CameraDeviceInfo> list;
        auto links = byIdLinks();
        for (const std::string& node : videoNodes()) {
            std::string card;
            // Each node is opened just long enough to check it and read its name; one that cannot
            // be opened is left out of the list.
            int fd = openCaptureNode(node, &card);
            if (fd < 0) continue;
            ::close(fd);
            list.push_back({card, v4l2::stablePath(node, links)});
        }
        return list;
    }

    // Accepts a by-id link as well as a plain node path. The link is resolved at every open
    // because the node number behind it can change when a camera is plugged in again.
    std::unique_ptr<CameraDevice> open(const std::string& devicePath) override {
        std::string node = resolve(devicePath);
        if (node.empty()) return nullptr;
        int fd = openCaptureNode(node, nullptr);
        if (fd < 0) return nullptr;
        // Ownership of the descriptor passes to the device here.
        return std::make_unique<V4l2Device>(fd, node);
    }
};

}  // namespace

std::shared_ptr<Camera> makeV4l2Camera() { return std::make_shared<V4l2Camera>(); }

}  // namespace platform
