#include "shell/windows/ResourceImages.h"

#include <malloc.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "EmbeddedResources.h"

void InstallImageHandlers() {
    // The toolkit logs every handler it already has: look before installing.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG) || !wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxInitAllImageHandlers();
}

namespace {

wxImage DecodePng(const EmbeddedResource& resource, const wxString& name) {
    InstallImageHandlers();
    wxMemoryInputStream stream(resource.data, resource.size);
    wxImage image;
    bool loaded = false;
    {
        wxLogNull quiet;  // reported below, once
        loaded = image.LoadFile(stream, wxBITMAP_TYPE_PNG);
    }
    if (!loaded) {
        wxLogInfo("Image resource \"%s\" cannot be read.", name);
        return wxImage();
    }
    return image;
}

// The pictures being decoded ahead, each made into its bitmap there too (the toolkit builds a
// bitmap from an image in memory alone, with no call to the display). A bitmap's reference count
// is not atomic: each one is touched by one thread at a time, and handed over under the lock with
// no copy left behind.
class DecodeAhead {
public:
    ~DecodeAhead() { Finish(); }

    void Start(const std::vector<wxString>& names) {
        Finish();
        InstallImageHandlers();  // before the thread: it only reads the handler list
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const wxString& name : names)
                if (const EmbeddedResource* half = FindHalfSizeResource(name.utf8_string()))
                    slots_.push_back(Slot{half, State::Waiting, wxBitmap()});
        }
        if (!slots_.empty()) worker_ = std::thread([this] { Run(); });
    }

    // The bitmap decoded from `resource`, or false when the caller is to decode it itself.
    bool Take(const EmbeddedResource* resource, wxBitmap& bitmap) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (Slot& slot : slots_) {
            if (slot.resource != resource || slot.state == State::Taken) continue;
            if (slot.state == State::Waiting) {
                slot.state = State::Taken;  // the thread will pass it by
                return false;
            }
            done_.wait(lock, [&] { return slot.state == State::Done; });
            slot.state = State::Taken;
            bitmap = slot.bitmap;
            slot.bitmap = wxBitmap();
            return true;
        }
        return false;
    }

    std::size_t Finish() {
        if (!worker_.joinable()) return 0;
        worker_.join();
        std::size_t untaken = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const Slot& slot : slots_) untaken += slot.state != State::Taken;
            slots_.clear();
        }
        // The decoded images were allocated in the thread's own allocation arena and freed there
        // once they became bitmaps; the arena keeps such memory for its thread, which has ended:
        // give its free pages back.
        malloc_trim(0);
        return untaken;
    }

private:
    enum class State { Waiting, Decoding, Done, Taken };
    struct Slot {
        const EmbeddedResource* resource;
        State state = State::Waiting;
        wxBitmap bitmap;
    };

    void Run() {
        for (std::size_t i = 0;; ++i) {
            const EmbeddedResource* resource = nullptr;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (i >= slots_.size()) return;
                if (slots_[i].state != State::Waiting) continue;
                slots_[i].state = State::Decoding;
                resource = slots_[i].resource;
            }
            wxBitmap bitmap = Decode(*resource);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                slots_[i].bitmap = bitmap;
                bitmap = wxBitmap();
                slots_[i].state = State::Done;
            }
            done_.notify_all();
        }
    }

    // As DecodePng, then the bitmap as LoadHalfSizeBitmap makes it; a picture that cannot be read
    // comes back empty, and LoadHalfSizeBitmap then decodes it again on the GUI thread, which
    // reports it.
    static wxBitmap Decode(const EmbeddedResource& resource) {
        wxMemoryInputStream stream(resource.data, resource.size);
        wxImage image;
        if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG)) return wxBitmap();
        return wxBitmap(image, -1);
    }

    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<Slot> slots_;  // not resized while the thread runs
    std::thread worker_;
};

DecodeAhead& Ahead() {
    static DecodeAhead ahead;
    return ahead;
}

}  // namespace

void DecodeHalfSizeImagesAhead(const std::vector<wxString>& names) { Ahead().Start(names); }

std::size_t FinishDecodingAhead() { return Ahead().Finish(); }

wxImage LoadResourceImage(const wxString& name) {
    const EmbeddedResource* resource = FindEmbeddedResource(name.utf8_string());
    if (!resource) {
        wxLogInfo("Image resource \"%s\" not found.", name);
        return wxImage();
    }
    return DecodePng(*resource, name);
}

wxBitmap ScaleImage(const wxImage& image, const wxSize& size) {
    if (!image.IsOk() || size.x <= 0 || size.y <= 0) return wxBitmap();
    return wxBitmap(image.Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH), -1);
}

wxBitmap ScaleBitmap(const wxBitmap& bitmap, const wxSize& size) {
    if (!bitmap.IsOk()) return wxBitmap();
    return ScaleImage(bitmap.ConvertToImage(), size);
}

wxBitmap LoadHalfSizeBitmap(const wxString& name) {
    // The build stored every image halved with this same scaling: decoding the small one is a
    // fraction of decoding and scaling the large one, and the start loads dozens of them.
    if (const EmbeddedResource* half = FindHalfSizeResource(name.utf8_string())) {
        wxBitmap bitmap;
        if (Ahead().Take(half, bitmap) && bitmap.IsOk()) return bitmap;
        const wxImage image = DecodePng(*half, name);
        return image.IsOk() ? wxBitmap(image, -1) : wxBitmap();
    }
    const wxImage image = LoadResourceImage(name);
    if (!image.IsOk()) return wxBitmap();
    return ScaleImage(image, wxSize(image.GetWidth() / 2, image.GetHeight() / 2));
}

wxString ImageNameFromCatalog(const wxString& imageId) { return wxGetTranslation(imageId); }

wxIcon LoadResourceIcon(const wxString& name) {
    const wxImage image = LoadResourceImage(name);
    wxIcon icon;
    if (image.IsOk()) icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}
