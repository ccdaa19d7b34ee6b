/*
 * Sets up the controller that the reader tests drive and collects what it speaks and shows. The
 * constructor prepares the fake desktop and the stored settings, and StartReader then starts the
 * controller and switches both outputs on. Spoken texts arrive through an observer into a list
 * guarded by a mutex, so a test notes the count, acts, and waits for the list to outgrow it.
 */
#include "reader_test_base.h"

#include "features/controller/ScreenFeatureController.h"
#include "features/largertext/OndixLargerText.h"
#include "features/largertext/LargerTextView.h"
#include "reader/readers/ReaderState.h"

using featurestest::PumpUntil;

namespace readertest {

ReaderTest::ReaderTest(int deliveryThreads) : ControllerTestBase(true) {
    if (deliveryThreads > 1) {
        // Replaced before the fixtures are added, because desktop() returns whatever
        // env.automation holds; nodes added earlier would stay on the old fake.
        env.automation = std::make_shared<platform::FakeAutomation>(platform::FakeAutomation::Options{deliveryThreads});
        platform::setAutomation(env.automation);
    }
    platform::fixtures::addEditor(desktop());
    platform::fixtures::addDialog(desktop());
    platform::fixtures::addList(desktop());
    platform::fixtures::addTree(desktop());
    desktop().setFocus(&desktop().node(L"editor.text"), false);
    env.Store("/Reader/readingMode", 7);
    env.Store("/Text/readingMode", 7);
    SetSpokenReadingObserver([this](const std::wstring& text) {
        std::lock_guard<std::mutex> guard(mutex_);
        spoken_.push_back(text);
    });
}

// The observer captures this, so it is cleared before the list and mutex it uses are destroyed.
ReaderTest::~ReaderTest() { SetSpokenReadingObserver(nullptr); }

ScreenFeatureController& ReaderTest::StartReader() {
    ScreenFeatureController& c = Start();
    EXPECT_TRUE(PumpUntil([&] { return NetPropertyRegistrations(L"editor.text") == 1; }));
    EXPECT_NE(c.speech.load(), nullptr) << "the speech engine could not be built";
    c.voiceOn = true;
    c.VoiceOn(false, false, false);
    c.largerTextOn = true;
    c.LargerTextOn(false, false);
    // Switching larger text on asks the pointer reader to read again: let that reading end first.
    EXPECT_TRUE(PumpUntil([&] {
        // A free gate with both flags clear means no reading is pending or running.
        if (c.readAgain || c.pointerMoved || !c.readUnderPointerGate.tryEnter()) return false;
        c.readUnderPointerGate.leave();
        return true;
    }));
    return c;
}

std::wstring ReaderTest::FocusAndHear(const std::wstring& key) {
    // Counted before the focus moves, so a reading spoken at once still counts as new.
    const std::size_t count = SpokenCount();
    desktop().setFocus(&desktop().node(key));
    return NextReading(count);
}

std::wstring ReaderTest::NextReading(std::size_t count, std::chrono::seconds timeout) {
    if (!PumpUntil([&] { return SpokenCount() > count; }, timeout)) return std::wstring();
    std::lock_guard<std::mutex> guard(mutex_);
    // The first new reading, even if more followed: with count 3 and five texts spoken, this is
    // the fourth.
    return spoken_[count];
}

std::vector<std::wstring> ReaderTest::Spoken() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return spoken_;
}

std::size_t ReaderTest::SpokenCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return spoken_.size();
}

int ReaderTest::NetPropertyRegistrations(const std::wstring& key) const {
    // Two adds and one removal give 1, a single live registration.
    return env.automation->countCalls("addPropertyChangedEventHandler", key) -
           env.automation->countCalls("removePropertyChangedEventHandler", key);
}

std::wstring ReaderTest::ShownText() {
    OndixLargerText* window = controller->largerText;
    platform::CriticalSectionLock guard(largerTextContentLock);
    return window ? window->text : std::wstring();
}

std::wstring ReaderTest::ShownSecondary() {
    OndixLargerText* window = controller->largerText;
    platform::CriticalSectionLock guard(largerTextContentLock);
    return window ? window->secondaryText : std::wstring();
}

}  // namespace readertest
