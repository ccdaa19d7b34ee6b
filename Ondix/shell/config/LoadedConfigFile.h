// The settings file as this process last read it: its parsed document and the file's stamp
// (device, inode, size, modification and change times) as it was read. The file is read and
// parsed again only when its stamp changed: the updater, a second instance and the settings copy
// replace the file (a new inode), an editor that rewrites it in place changes its times. A change
// within the same tick of the file system's clock as the read would keep the stamp, so a file that
// changed less than a second before it was read is read again at the next call, until its stamp
// has settled; when it then holds the bytes it held before, they are not parsed again.
//
// A file larger than kConfigFileMaxBytes, one that is no text (ConfigTextEncoding.h), or one whose
// text has not the shape of settings (HasSettingsShapeUtf8: bytes taken in the wrong encoding) is
// refused: it is not parsed and never written. The document then starts empty (every setting at
// its default) and holds what this process sets, until the file is replaced by one that is read.
//
// Not thread-safe: the configuration lock guards it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ConfigDocument.h"
#include "ConfigFileLayout.h"

// Far more than settings can be (about seventy entries, a few kilobytes).
constexpr std::size_t kConfigFileMaxBytes = 4 << 20;

enum class ConfigFileRefusal { TooLarge, NotText };

class LoadedConfigFile {
public:
    enum class State {
        NoFile,      // no file, or no regular file, at the path
        Unreadable,  // the file cannot be opened or read
        Loaded,      // the document is the file's
        Refused,     // the file is too large or no text; the document is this session's
    };

    // Brings the document up to date with the file at `path` and tells what it holds. Parse
    // notices go to `notice`.
    State Refresh(const std::string& path, const ConfigDocument::NoticeSink& notice);

    // Why the file is refused, after a Refresh that answered Refused.
    ConfigFileRefusal Refusal() const { return refusal_; }
    // Whether a Refresh refused a file when the one before had not, and nobody took that yet: the
    // moment to tell the user. Taking it clears it; a file read again clears it too.
    bool TakeNewlyRefused() { return std::exchange(newlyRefused_, false); }

    ConfigDocument& Document() { return document_; }

    // The document as the bytes to save, laid out as the file read was (ConfigFileLayout.h; a new
    // file as kConfigLineEnd). They are built in the memory of the text that the last save replaced:
    // on a file of megabytes, memory the process touches for the first time costs far more than the
    // copy.
    std::string Encoded();

    // After this process saved the document as the file at `path`, these bytes (what Encoded gave).
    void Saved(const std::string& path, std::string bytes);
    // The document is out of step with the file (a save failed): the next Refresh reads it.
    void Forget();

private:
    struct Stamp {
        dev_t device;
        ino_t inode;
        off_t size;
        timespec modified;
        timespec changed;
    };
    static Stamp StampOf(const struct stat& st);
    static bool SameStamp(const Stamp& a, const Stamp& b);

    State Remember(const std::string& path, const struct stat& st, State state, const timespec& readAt);
    State Refuse(const std::string& path, const struct stat& st, ConfigFileRefusal why, const timespec& readAt);

    ConfigDocument document_;
    State state_ = State::NoFile;
    std::string path_;
    std::optional<Stamp> stamp_;
    ConfigFileLayout layout_{kConfigLineEnd};  // the file's, kept by its saves
    std::shared_ptr<std::string> bytes_;  // the file's bytes as last read or saved, when read whole
    std::string spare_;  // the bytes a save replaced, kept for the memory the next save fills
    bool unsettled_ = false;
    ConfigFileRefusal refusal_ = ConfigFileRefusal::TooLarge;
    bool newlyRefused_ = false;
};
