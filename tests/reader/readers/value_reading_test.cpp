// The focus reader on controls that show a value: a spin button's new value is read alone, once per
// change, as a slider's; a label that ends with its own colon is not given a second one.
#include <chrono>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reader_test_base.h"

using featurestest::PumpUntil;
using readertest::ReaderTest;
using ::testing::HasSubstr;

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST_F(ReaderTest, SpinButtonIsReadByLabelAndValueThenByItsNewValue) {
    platform::FakeNode& spin = desktop()
                                   .node(L"dialog")
                                   .add(platform::controltype::Spinner, L"Decimal places:")
                                   .key(L"dialog.places")
                                   .rect(420, 490, 200, 20);
    spin.focusable().value(L"2").rangeValue(2);
    StartReader();
    const std::string first = Narrow(FocusAndHear(L"dialog.places"));
    EXPECT_THAT(first, HasSubstr("Decimal places: 2"));
    EXPECT_THAT(first, ::testing::Not(HasSubstr(": :")));
    const std::size_t count = SpokenCount();
    spin.value(L"3");
    desktop().changeProperty(spin, platform::property::RangeValueValue, 3.0);
    EXPECT_EQ(Narrow(NextReading(count)), "3");
    // Told twice (the value, then the text that shows it): read once.
    desktop().raisePropertyChanged(spin, platform::property::RangeValueValue, 3.0);
    EXPECT_FALSE(PumpUntil([&] { return SpokenCount() > count + 1; }, std::chrono::milliseconds(500)))
        << Narrow(Spoken().back());
    spin.value(L"4");
    desktop().changeProperty(spin, platform::property::RangeValueValue, 4.0);
    EXPECT_EQ(Narrow(NextReading(count + 1)), "4");
}

}  // namespace
