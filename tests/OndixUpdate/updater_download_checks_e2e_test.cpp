// The real OndixUpdate in update mode, run by the user who may write its program folder (OndixAdmin
// then runs as that user, a plain child): an item listed with its digest (in either letter case)
// is installed, one whose bytes do not match keeps the old file, and an item the service redirects
// to another origin (a second stand-in the client trusts as much) is not installed, that origin is
// never asked, and the user is told the update was interrupted.
#include <string>

#include "updater_e2e_support.h"

#include "base/DownloadedFiles.h"

using testsupport::readFile;
using testsupport::writeFile;
using namespace updatertest;

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Sha256Of(const std::string& bytes) {
    testsupport::TempDir dir("ondix-digest");
    writeFile(dir / "bytes", bytes);
    return FileSha256Hex(dir / "bytes").value_or("");
}

class UpdaterDownloadChecks : public UpdaterE2E {
protected:
    testsupport::ServiceStandIn elsewhere{[&] {
        testsupport::StandInOptions options;
        options.authorityOf = service.folder();
        return options;
    }()};
};

TEST_F(UpdaterDownloadChecks, AMatchingDigestInstallsAndAWrongOneOrARedirectKeepsTheOldFile) {
    ASSERT_TRUE(elsewhere.started()) << elsewhere.error();
    const std::string fresh = Bytes('n', 100000), theirs = Bytes('t', fresh.size()), old = "the old file";
    service.putFile("ondix_win/item.bin", fresh);
    elsewhere.putFile("ondix_win/item.bin", theirs);
    const std::string redirect = R"({"rules": [{"request": "getFile", "file": "ondix_win/item.bin", "status": 302,
        "body_text": "", "headers": {"Location": ")" + elsewhere.baseAddress() + R"(/ondix_win/item.bin"}}]})";
    const struct Case {
        const char* name;
        std::string extra;   // further fields of the item
        std::string script;  // the service's script
        bool installs;
    } cases[] = {
        {"its digest in lower case", R"(, "sha256": ")" + Sha256Of(fresh) + "\"", "", true},
        {"its digest in upper case", R"(, "sha256": ")" + Upper(Sha256Of(fresh)) + "\"", "", true},
        {"the digest of other bytes", R"(, "sha256": ")" + Sha256Of(theirs) + "\"", "", false},
        {"redirected to another origin", "", redirect, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(box.prog + "/item.bin", old);
        setModified(box.prog + "/item.bin", kOldTime);
        ::unlink(box.trace.c_str());
        WriteManifest({Item("", "item.bin", fresh.size(), c.extra)});
        service.script(c.script);
        const int asked = FileRequests("ondix_win/item.bin");
        EXPECT_EQ(Run({"--update"}), 0);
        const std::string now = readFile(box.prog + "/item.bin");
        EXPECT_TRUE(now == (c.installs ? fresh : old)) << (now == old ? "the old file" : now == theirs ? "theirs" : "other");
        EXPECT_EQ(modifiedAt(box.prog + "/item.bin"), c.installs ? kMdtSeconds : kOldTime);
        // A file that did not install interrupts the update, after its three attempts.
        EXPECT_EQ(box.CountTrace("updater message"), c.installs ? 0 : 1);
        EXPECT_EQ(FileRequests("ondix_win/item.bin") - asked, c.installs ? 1 : 3);
        EXPECT_TRUE(elsewhere.log().empty()) << elsewhere.log().front().line;
    }
}

}  // namespace
