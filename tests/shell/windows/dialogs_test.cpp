// The question and message dialogs, the sign-in and the registration dialog under Xvfb.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "account/OndixAccount.h"
#include "dashboard_test_env.h"
#include "shell/windows/OndixDialog.h"
#include "shell/windows/OndixJoin.h"
#include "shell/windows/OndixLogin.h"
#include "shell/windows/ResourceImages.h"

using namespace dashtest;

namespace {

// The question style carries wxCANCEL and so gives the dialog both buttons. The message style
// below leaves it out, and cancelButton is then null, so a test must not click it there.
constexpr long kQuestion = wxOK | wxCANCEL | wxICON_INFORMATION | wxSTAY_ON_TOP;
constexpr long kMessage = wxOK | wxICON_ERROR | wxSTAY_ON_TOP;

// The colour in the middle of the dialog's picture: blue question, green information, red error.
enum class Picture { Question, Information, Error, Other };
// Reads the shown bitmap back and sorts one sampled pixel by its colour. The size is compared
// first, because the sample at (12, 30) only means something on a 60 x 60 picture. A pixel of
// (200, 40, 40) fails the blue and the green condition and gives Error; a colour that meets none
// of the three gives Other.
Picture PictureOf(OndixDialog* dialog) {
    const wxImage image = dialog->iconView->GetBitmap().ConvertToImage();
    if (image.GetSize() != wxSize(60, 60)) return Picture::Other;
    // Left of the centre, beside the white mark on the plate.
    const int r = image.GetRed(12, 30), g = image.GetGreen(12, 30), b = image.GetBlue(12, 30);
    if (b > 150 && r < 80) return Picture::Question;
    if (g > 90 && r < 60 && b < 90) return Picture::Information;
    if (r > 150 && g < 80) return Picture::Error;
    return Picture::Other;
}

}  // namespace

TEST(Dialog, OkCallsTheCallbackEachTimeAndNeverHides) {
    auto* dialog = new OndixDialog(nullptr, "question?", "Ondix", kQuestion);
    ASSERT_TRUE(ShowAndWait(dialog));
    Click(dialog->okButton);  // no callback yet: nothing
    EXPECT_TRUE(dialog->IsShown());
    int calls = 0;
    dialog->resultCallback = [&] { ++calls; };
    Click(dialog->okButton);
    Click(dialog->okButton);
    Pump();
    // Two clicks, two calls: the first click neither uses up the callback nor disables the button.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(PictureOf(dialog), Picture::Question);
}

TEST(Dialog, CancelEscCtrlWAndTheCloseBoxHideWithoutTheCallback) {
    auto* dialog = new OndixDialog(nullptr, "question?", "Ondix", kQuestion);
    int calls = 0;
    dialog->resultCallback = [&] { ++calls; };
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    // One dialog goes through all five cases, so each way of hiding it must leave an object that
    // can be shown again.
    const std::vector<Case> cases = {
        {"Cancel", [&] { Click(dialog->cancelButton); }},
        {"Esc", [&] { PressKey(dialog, WXK_ESCAPE); }},
        {"Ctrl+W", [&] { PressKey(dialog, 'W', true); }},
        {"Ctrl+Shift+W", [&] { PressKey(dialog, 'W', true, true); }},
        {"close box", [&] { dialog->Close(); }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ShowAndWait(dialog)) << c.name;
        c.act();
        EXPECT_TRUE(PumpUntil([&] { return !dialog->IsShown(); })) << c.name;
        // Hidden must not mean destroyed, since the next round shows the same pointer and clicks
        // its buttons.
        EXPECT_FALSE(dialog->IsBeingDeleted()) << c.name;
    }
    PressKey(dialog, 'W');  // W alone is an ordinary key
    // The count is taken once after all the cases, so a single call from any of them fails the
    // test.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(static_cast<bool>(dialog->resultCallback)) << "the callback stays for the next showing";
}

TEST(Dialog, WithoutCancelOnlyOkSitsInTheMiddleAndEscStillHides) {
    auto* dialog = new OndixErrorDialog(nullptr, wxString(), "Ondix", kMessage);
    EXPECT_EQ(dialog->cancelButton, nullptr);
    // The text makes the client area wider than the button row. In a dialog no wider than the row,
    // a button aligned left or right could pass as centred.
    dialog->SetMessage("A message long enough to make the dialog wider than its button row", false);
    ASSERT_TRUE(ShowAndWait(dialog));
    // Left edge plus half the width. A button at x 200 that is 80 wide has its centre at 240,
    // which passes while half the client width lies between 228 and 252.
    const int buttonCentre = dialog->okButton->GetPosition().x + dialog->okButton->GetSize().x / 2;
    EXPECT_NEAR(buttonCentre, dialog->GetClientSize().x / 2, 12);
    PressKey(dialog, WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return !dialog->IsShown(); }));
}

// The pictures come from the build's half-size copies: they must be the stored pictures (120 x 120,
// read here from the source tree) halved to 60 x 60 with each pixel the mean of the 2 x 2 pixels it
// stands for, as the high-quality filter shrinks them. The means are worked out here, not by the
// toolkit's scaling the program uses: alpha everywhere, the colours where the four pixels are opaque
// (how a filter weighs the colour of half-transparent pixels is its own), 1 apart at most for the
// rounding.
TEST(Dialog, PicturesAreTheStoredPicturesHalvedByTheirMeans) {
    auto* dialog = new OndixErrorDialog(nullptr, wxString(), "Ondix", kMessage);
    struct Case {
        const char* name;
        std::function<void()> show;
    } cases[] = {
        {"question", [] {}},
        {"info", [&] { dialog->SetMessage("i", true); }},
        {"error", [&] { dialog->SetMessage("e", false); }},
    };
    // The order matters: the question case does nothing and relies on the picture the constructor
    // set, so it has to come before the two SetMessage calls that replace that picture.
    for (const Case& c : cases) {
        c.show();
        const wxImage shown = dialog->iconView->GetBitmap().ConvertToImage();
        wxImage stored;
        // ONDIX_SOURCE_DIR must be set when the test runs, because a std::string cannot be built
        // from the null pointer getenv returns for an unset name.
        ASSERT_TRUE(stored.LoadFile(std::string(std::getenv("ONDIX_SOURCE_DIR")) + "/resources/images/" + c.name + ".png",
                                    wxBITMAP_TYPE_PNG))
            << c.name;
        // These assertions protect the loops below: the pixel getters need coordinates inside the
        // image, and GetAlpha needs an alpha channel.
        ASSERT_EQ(stored.GetSize(), wxSize(120, 120)) << c.name;
        ASSERT_TRUE(stored.HasAlpha()) << c.name;
        ASSERT_EQ(shown.GetSize(), wxSize(60, 60)) << c.name;
        ASSERT_TRUE(shown.HasAlpha()) << c.name;
        int compared = 0;
        std::string differences;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 60; ++x) {
                int sum[4] = {0, 0, 0, 0};
                bool opaque = true;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        // Shown pixel (x, y) stands for the stored block that starts at (2x, 2y).
                        // For x = 59 the columns are 118 and 119, the last ones of the stored
                        // picture.
                        const int sx = 2 * x + dx, sy = 2 * y + dy;
                        sum[0] += stored.GetRed(sx, sy);
                        sum[1] += stored.GetGreen(sx, sy);
                        sum[2] += stored.GetBlue(sx, sy);
                        sum[3] += stored.GetAlpha(sx, sy);
                        opaque = opaque && stored.GetAlpha(sx, sy) == 255;
                    }
                }
                const int got[4] = {shown.GetRed(x, y), shown.GetGreen(x, y), shown.GetBlue(x, y), shown.GetAlpha(x, y)};
                // Channels 0 to 2 are the colours and 3 is alpha. A block with even one pixel that
                // is not fully opaque starts at 3, so only its alpha is compared.
                for (int channel = opaque ? 0 : 3; channel < 4; ++channel) {
                    ++compared;
                    // Dividing by 4.0 keeps the fraction: a sum of 10 gives 2.5, and both 2 and 3
                    // are accepted, while 4 is 1.5 away and is reported.
                    const double mean = sum[channel] / 4.0;
                    // The length limit keeps a wholly wrong picture from flooding the log. It is
                    // tested before appending, so the last entry may run past 400 characters, and
                    // the text is never empty once a pixel differs.
                    if ((got[channel] - mean > 1.0 || mean - got[channel] > 1.0) && differences.size() < 400)
                        differences += " (" + std::to_string(x) + "," + std::to_string(y) + ") channel " +
                                       std::to_string(channel) + ": " + std::to_string(got[channel]) + " for " +
                                       std::to_string(mean) + ";";
                }
            }
        }
        // Alpha alone accounts for 3600 comparisons, one for each shown pixel. A higher count
        // proves that at least one opaque block had its colours compared as well.
        EXPECT_GT(compared, 60 * 60) << c.name << ": the picture has opaque parts to compare";
        EXPECT_EQ(differences, "") << c.name;
    }
    dialog->Destroy();
}

TEST(Dialog, SetMessageShowsTextLiterallyWithItsPictureAndFitsTheDialog) {
    // In constructor text a doubled ampersand stands for one and a single ampersand only marks the
    // next letter, so "&&" comes back as "&" and "&now" as "now". SetMessage below takes the same
    // character as plain text.
    auto* withMnemonic = new OndixDialog(nullptr, "Save && quit &now", "Ondix", kQuestion);
    EXPECT_EQ(withMnemonic->GetMessageText(), "Save & quit now") << "the constructor's text marks a mnemonic";

    auto* dialog = new OndixErrorDialog(nullptr, wxString(), "Ondix", kMessage);
    EXPECT_EQ(PictureOf(dialog), Picture::Question) << "the first picture of every dialog";
    dialog->SetMessage("Tom & Jerry", true);
    EXPECT_EQ(dialog->GetMessageText(), "Tom & Jerry");
    EXPECT_EQ(PictureOf(dialog), Picture::Information);
    dialog->SetMessage("Tom & Jerry", false);
    EXPECT_EQ(PictureOf(dialog), Picture::Error);
    ASSERT_TRUE(ShowAndWait(dialog));

    dialog->SetMessage("Short", false);
    // The layout has to settle on the short text before the width is measured, because both later
    // size checks are made against this value.
    ASSERT_TRUE(PumpUntil([&] { return dialog->messageText->GetSize().x < 200; }));
    Pump();
    const int narrow = dialog->GetClientSize().x;
    dialog->SetMessage("A much longer message that needs far more room than the short one", false);
    ASSERT_TRUE(PumpUntil([&] { return dialog->GetClientSize().x > narrow + 200; })) << "grows with its text";
    dialog->SetMessage("Short", false);
    // Exact equality with the first measurement: the width depends on the current text alone, not
    // on the longer one shown in between.
    EXPECT_TRUE(PumpUntil([&] { return dialog->GetClientSize().x == narrow; })) << "and shrinks again";

    // A text wider than 800 pixels is wrapped: the dialog stays on the screen.
    wxString veryLong;
    // Forty times five characters make 200, with a blank after each word where the line can break.
    for (int i = 0; i < 40; ++i) veryLong += "word ";
    dialog->SetMessage(veryLong, false);
    EXPECT_TRUE(PumpUntil([&] { return dialog->messageText->GetSize().x <= 800 && dialog->GetClientSize().x < 1000; }));
    EXPECT_GT(dialog->messageText->GetSize().y, 60) << "on more than one line";
}

// ---- sign-in and registration ---------------------------------------------------------------------

namespace {

// Gives each test its own message, sign-in and registration dialogs and registers them with the
// application object, where the program's code can reach them as well as the test.
class AccountDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The catalog is chosen before the dialogs are built, since the tests compare English
        // titles and messages. The sign-in dialog must exist before the registration dialog, which
        // takes it as its parent.
        UseCatalog("en");
        App()->messageDialog = new OndixErrorDialog(nullptr, wxString(), "Ondix", kMessage);
        App()->loginDialog = login = new OndixLogin(nullptr);
        App()->joinDialog = join = new OndixJoin(login);
    }
    // A hidden dialog still holds its last text. Returning an empty string for it keeps an old
    // message from being taken for a new one.
    wxString Message() const {
        return App()->messageDialog->IsShown() ? App()->messageDialog->GetMessageText() : wxString();
    }
    OndixLogin* login = nullptr;
    OndixJoin* join = nullptr;
};

}  // namespace

TEST_F(AccountDialogTest, RegistrationChecksStopAtTheFirstFailure) {
    struct Case {
        const char *user, *password, *confirmation, *expected;
    };
    // The checks run in the order ID, password, confirmation, match. Three empty fields break
    // several of them, yet only the ID message is expected. The match is exact: a different
    // capital or a trailing blank counts as a difference.
    const std::vector<Case> cases = {
        {"", "", "", "Please enter your ID (e-mail address)."},
        {"", "secret", "secret", "Please enter your ID (e-mail address)."},
        {"me@example.com", "", "secret", "Please enter a password."},
        {"me@example.com", "secret", "", "Please enter the password once more to confirm it."},
        {"me@example.com", "Secret", "secret", "The two passwords do not match."},
        {"me@example.com", "secret", "secret ", "The two passwords do not match."},
        {" ", " ", " ", ""},  // blanks are not empty
        {"me@example.com", "secret", "secret", ""},
    };
    ASSERT_TRUE(ShowAndWait(join));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password + "/" + c.confirmation);
        // Two neighbouring cases expect the same text, so a message left open from the one before
        // would satisfy the wait even if this click did nothing.
        App()->messageDialog->Hide();
        Pump();
        join->userField->ChangeValue(c.user);
        join->passwordField->ChangeValue(c.password);
        join->confirmField->ChangeValue(c.confirmation);
        Click(join->registerButton);
        if (*c.expected) {
            EXPECT_TRUE(PumpUntil([&] { return Message() == c.expected; })) << Message();
            EXPECT_FALSE(App()->messageDialog->showsInformation) << "with the error picture";
        } else {
            // That something does not appear cannot be waited for, so the events run for a fixed
            // time. Other messages are allowed here; only the four texts of the input checks are
            // ruled out.
            PumpFor(std::chrono::milliseconds(100));
            for (const char* check : {"Please enter your ID (e-mail address).", "Please enter a password.",
                                      "Please enter the password once more to confirm it.",
                                      "The two passwords do not match."})
                EXPECT_NE(Message(), check);
        }
        EXPECT_TRUE(join->IsShown()) << "the dialog keeps its input";
        EXPECT_EQ(join->userField->GetValue(), c.user);
    }
}

TEST_F(AccountDialogTest, DisplayNameTakesAtMostTwentyCharacters) {
    // Typed one character at a time, as a user does: the 21st and later are refused.
    const wxString typed = wxString::FromUTF8("가나다라마바사아자차카타파하abcdefghijk");
    for (wxUniChar c : typed) join->displayNameField->WriteText(wxString(c));
    // The text has 14 Korean and 11 Latin characters, 25 in all, so the field should end with
    // "abcdef". The Korean ones take three bytes each in UTF-8, so a limit counted in bytes would
    // cut much earlier.
    EXPECT_EQ(join->displayNameField->GetValue(), typed.Left(20));
}

TEST_F(AccountDialogTest, EscEmptiesAndHidesTheCloseBoxKeepsTheIdButNeverThePassword) {
    for (wxDialog* dialog : std::initializer_list<wxDialog*>{login, join}) {
        SCOPED_TRACE(dialog->GetTitle().utf8_string());
        // Filled again before each showing, because every way of hiding clears at least the
        // password, and an already empty field would prove nothing.
        auto fill = [&] {
            login->userField->ChangeValue("me@example.com");
            login->passwordField->ChangeValue("secret");
            join->userField->ChangeValue("me@example.com");
            join->passwordField->ChangeValue("secret");
            join->confirmField->ChangeValue("secret");
            join->displayNameField->ChangeValue("Me");
        };
        wxTextCtrl* user = dialog == login ? login->userField : join->userField;
        wxTextCtrl* password = dialog == login ? login->passwordField : join->passwordField;

        fill();
        ASSERT_TRUE(ShowAndWait(static_cast<wxTopLevelWindow*>(dialog)));
        PressKey(dialog, WXK_ESCAPE);
        ASSERT_TRUE(PumpUntil([&] { return !dialog->IsShown(); }));
        EXPECT_EQ(user->GetValue(), "");
        EXPECT_EQ(password->GetValue(), "");

        fill();
        ASSERT_TRUE(ShowAndWait(static_cast<wxTopLevelWindow*>(dialog)));
        PressKey(dialog, 'w', true);
        ASSERT_TRUE(PumpUntil([&] { return !dialog->IsShown(); }));
        EXPECT_EQ(user->GetValue(), "");

        fill();
        ASSERT_TRUE(ShowAndWait(static_cast<wxTopLevelWindow*>(dialog)));
        dialog->Close();
        ASSERT_TRUE(PumpUntil([&] { return !dialog->IsShown(); }));
        EXPECT_EQ(user->GetValue(), "me@example.com") << "the close box keeps the ID";
        EXPECT_EQ(password->GetValue(), "") << "a hidden dialog keeps no password";
        // The confirmation is a password too and is emptied with it, while the display name stays
        // like the ID.
        if (dialog == join) {
            EXPECT_EQ(join->confirmField->GetValue(), "");
            EXPECT_EQ(join->displayNameField->GetValue(), "Me");
        }
    }
}

TEST_F(AccountDialogTest, SignInLeavesTheDialogAsItIsAndTheRegistrationButtonOpensTheOtherDialog) {
    ASSERT_TRUE(ShowAndWait(login));
    login->userField->ChangeValue("");
    login->passwordField->ChangeValue("");
    Click(login->loginButton);  // empty fields are sent too; the account client answers
    // Time for an answer to arrive, so that the check below would notice a dialog that closes
    // because of it.
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(login->IsShown());

    login->userField->ChangeValue("me@example.com");
    login->passwordField->ChangeValue("secret");
    Click(login->joinButton);
    EXPECT_TRUE(PumpUntil([&] { return join->IsShown(); }));
    EXPECT_TRUE(login->IsShown());
    EXPECT_EQ(login->passwordField->GetValue(), "secret") << "still shown: the password stays";
    EXPECT_EQ(login->GetTitle(), "Sign in");
    EXPECT_EQ(join->GetTitle(), "Create account");
}
