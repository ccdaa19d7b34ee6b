// How the view answers a gesture verdict: zoom, pan target, icon and announcements.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/gestures/GestureReactions.h"
#include "camera_test_support.h"

using cameratest::TestRenderer;

namespace {

// Runs ReactToGesture on a prepared TestRenderer for each row of a table and compares what the
// view holds afterwards. A Case carries both the starting state and the expected outcome; Cases()
// builds the rows, and the parameterised test copies the start into the view, calls the function
// once and reads back zoom, icon, pan requests and announcements. The expected texts are English,
// so the suite loads that catalog before its rows run. Separate tests cover a null verdict, a
// repeated verdict and the conversion between zoom and level.
constexpr float kPi = static_cast<float>(M_PI);
// The boxes are x, y, width, height in frame pixels; the sums in the comments below and in the
// rows rest on that order.
const GestureBox kWide{100, 200, 200, 50};   // wider than high
const GestureBox kPoint{150, 190, 20, 20};   // (200 - 20) / 20 > 6: the vertical centre
const GestureBox kBroad{150, 190, 100, 40};  // (200 - 100) / 40 <= 6: an edge
const GestureBox kTall{100, 100, 50, 300};
const GestureBox kTallPoint{110, 90, 20, 30};
const GestureBox kEmpty{0, 0, 0, 0};

// Rows fill this by position, so the order of the fields is part of the table: a field added in
// the middle shifts every value after it in every row.
struct Case {
    const char* name;
    int gestureClass;
    GestureBox first, second;
    float zoom = 1.0f;
    bool mirrored = false;
    float rotation = 0.0f;
    float panX = 0.0f, panY = 0.0f;
    // The gesture class last announced as a move. Rows with 3 here expect a pointing hand to stay
    // silent.
    int motionAnnounced = 0;
    int readingState = 0;
    bool ignored = false;
    // Zero stands for a view that has no frame size yet; the test then sets the height to 0 as
    // well.
    int frameWidth = 640;
    // Expected.
    float zoomAfter = 1.0f;
    int icon = 0;
    std::optional<float> targetX, targetY;  // no pan request when both are empty
    std::vector<std::string> announced;
};

std::vector<Case> Cases() {
    const float level8 = ZoomForLevel(8);
    const float level5 = ZoomForLevel(5);
    std::vector<Case> cases;
    auto add = [&](Case c) { cases.push_back(c); };
    add({"nothing recognised", 0, kWide, kPoint, level8, false, 0, 0, 0, 0, 0, false, 640, level8, 0, std::nullopt,
         std::nullopt, {}});
    add({"open hand at zoom 1 does nothing", 1, kWide, kPoint, 1.0f, false, 0, 0, 0, 0, 0, false, 640, 1.0f, 0,
         std::nullopt, std::nullopt, {}});
    add({"open hand at level 8", 1, kWide, kPoint, level8, false, 0, 0, 0, 0, 0, false, 640, 1.0f, 1,
         std::nullopt, std::nullopt, {"Zoom out, level 0"}});
    add({"ignored while reading aloud", 1, kWide, kPoint, level8, false, 0, 0, 0, 0, kReadingPlaying, false, 640,
         level8, 0, std::nullopt, std::nullopt, {}});
    add({"ignored by setting", 3, kWide, kPoint, level8, false, 0, 0, 0, 0, 0, true, 640, level8, 0, std::nullopt,
         std::nullopt, {}});
    add({"unknown class", 2, kWide, kPoint, level8, false, 0, 0, 0, 0, 0, false, 640, level8, 0, std::nullopt,
         std::nullopt, {}});
    // x: |340 - 470| > |540 - 490| gives the right edge 490; y: the centre 200.
    add({"pointing at zoom 1 returns and moves", 3, kWide, kPoint, 1.0f, false, 0, 0, 0, 0, 0, false, 640, level5, 3,
         -0.265625f, 200.0f / 480 - 0.5f, {"Zoom in, level 5", "Moving, level 5"}});
    // A motionAnnounced of 3 suppresses the text, while the pan request is still made. At level 8
    // there is no zoom to restore either, so the level stays.
    add({"pointing while zoomed only moves", 3, kWide, kPoint, level8, false, 0, 0, 0, 3, 0, false, 640, level8, 3,
         -0.265625f, 200.0f / 480 - 0.5f, {}});
    // Without the flip the first box spans 100..300 and the second 150..170. The right edges lie
    // further apart (130 against 50), so the left edge 150 is the target: 0.5 - 150/640 =
    // 0.265625.
    add({"mirrored boxes are taken as they are", 3, kWide, kPoint, level8, true, 0, 0, 0, 3, 0, false, 640, level8, 3,
         0.265625f, 200.0f / 480 - 0.5f, {}});
    add({"turned by pi the target is mirrored through the centre", 3, kWide, kPoint, level8, false, kPi, 0, 0, 3, 0,
         false, 640, level8, 3, 0.265625f, 0.5f - 200.0f / 480, {}});
    // The flipped second box spans 390..490 against 340..540, 50 apart on both sides; the tie
    // takes 390, and 0.5 - 390/640 = -0.109375. Vertically the tops differ by 10 and the bottoms
    // by 20, which gives the top edge 190.
    add({"broad second box points with its edges", 3, kWide, kBroad, level8, false, 0, 0, 0, 3, 0, false, 640, level8,
         3, -0.109375f, 190.0f / 480 - 0.5f, {}});
    // The axes change roles: x is now the centre, 640 - 110 - 10 = 520, and 0.5 - 520/640 =
    // -0.3125. y is the top edge 90, and 90/480 - 0.5 = -0.3125.
    add({"tall first box", 3, kTall, kTallPoint, level8, false, 0, 0, 0, 3, 0, false, 640, level8, 3, -0.3125f,
         -0.3125f, {}});
    // An empty box at the origin flips to x = 640, so both axes end at the rim: 0.5 - 640/640 and
    // 0/480 - 0.5 are both -0.5.
    add({"empty second box", 3, kWide, kEmpty, level8, false, 0, 0, 0, 3, 0, false, 640, level8, 3, -0.5f, -0.5f, {}});
    // The pan starts 0.015 from the target on each axis, so neither axis is worth a move, but the
    // icon still shows.
    add({"within 0.02 on both axes only the icon", 3, kWide, kPoint, level8, false, 0, -0.265625f + 0.015f,
         200.0f / 480 - 0.5f - 0.015f, 3, 0, false, 640, level8, 3, std::nullopt, std::nullopt, {}});
    add({"one axis within 0.02 keeps it", 3, kWide, kPoint, level8, false, 0, 0.3f, 200.0f / 480 - 0.5f, 3, 0, false,
         640, level8, 3, -0.265625f, std::nullopt, {}});
    add({"no frame size yet: no move", 3, kWide, kPoint, level8, false, 0, 0, 0, 3, 0, false, 0, level8, 0,
         std::nullopt, std::nullopt, {}});
    return cases;
}

class ReactionTest : public ::testing::TestWithParam<Case> {
protected:
    // An ASSERT in this static function ends the set-up, and without the catalog the expected
    // texts could not match.
    static void SetUpTestSuite() { ASSERT_TRUE(cameratest::UseCatalog("en")); }
};

TEST_P(ReactionTest, Reacts) {
    const Case& c = GetParam();
    TestRenderer view;
    view.view.zoom = c.zoom;
    view.view.mirrored = c.mirrored;
    view.view.rotation = c.rotation;
    view.view.panX = c.panX;
    view.view.panY = c.panY;
    view.view.motionAnnounced = c.motionAnnounced;
    view.view.readingState = c.readingState;
    view.view.gesturesIgnored = c.ignored;
    view.view.frameWidth = c.frameWidth;
    view.view.frameHeight = c.frameWidth ? 480 : 0;
    GestureResult result{c.gestureClass, c.first, c.second};
    ReactToGesture(view, &result);

    EXPECT_FLOAT_EQ(view.view.zoom, c.zoomAfter);
    EXPECT_EQ(view.gestureIcon, c.icon);
    // Either axis may be empty on its own, so one target is enough to expect a request; both empty
    // means that no request may exist.
    if (c.targetX || c.targetY) {
        ASSERT_EQ(view.panRequests.size(), 1u);
        const auto& request = view.panRequests[0];
        EXPECT_EQ(request.passes, 20);
        // These must be ASSERTs: the optionals are dereferenced below, which is undefined when
        // they are empty.
        ASSERT_EQ(request.x.has_value(), c.targetX.has_value());
        ASSERT_EQ(request.y.has_value(), c.targetY.has_value());
        if (c.targetX) { EXPECT_NEAR(*request.x, *c.targetX, 1e-6); }
        if (c.targetY) { EXPECT_NEAR(*request.y, *c.targetY, 1e-6); }
    } else {
        EXPECT_TRUE(view.panRequests.empty());
    }
    std::vector<std::string> announced;
    for (const wxString& text : view.announcements) announced.push_back(text.utf8_string());
    EXPECT_EQ(announced, c.announced);
}

INSTANTIATE_TEST_SUITE_P(Verdicts, ReactionTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             // GoogleTest accepts letters, digits and underscores in parameter
                             // names and requires them to be unique. Two case names that differ
                             // just in punctuation would therefore collide here.
                             for (char ch : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST(Reactions, ANullVerdictDoesNothing) {
    ASSERT_TRUE(cameratest::UseCatalog("en"));
    TestRenderer view;
    view.view.zoom = ZoomForLevel(8);
    ReactToGesture(view, nullptr);
    // Compared exactly, not approximately, since the value must not have been touched at all.
    EXPECT_EQ(view.view.zoom, ZoomForLevel(8));
    EXPECT_TRUE(view.announcements.empty());
}

TEST(Reactions, APointingHandAnnouncesTheMoveOnce) {
    TestRenderer view;
    view.view.frameWidth = 640;
    view.view.frameHeight = 480;
    // Level 4 is already zoomed in, so no zoom text is added and the single announcement counted
    // below is the move. The first call stores class 3 in motionAnnounced, which silences the
    // second.
    view.view.zoom = ZoomForLevel(4);
    GestureResult result{3, kWide, kPoint};
    ReactToGesture(view, &result);
    ReactToGesture(view, &result);
    EXPECT_EQ(view.announcements.size(), 1u);
    EXPECT_EQ(view.view.motionAnnounced, 3);
}

TEST(Reactions, ZoomLevels) {
    EXPECT_EQ(ZoomLevel(1.0f), 0);
    EXPECT_EQ(ZoomLevel(20.0f), 20);
    EXPECT_FLOAT_EQ(ZoomForLevel(0), 1.0f);
    EXPECT_FLOAT_EQ(ZoomForLevel(25), 20.0f);  // clamped
    // The zoom is a float, so a conversion that cut off instead of rounding could land one level
    // too low; the round trip over all 21 levels would show it.
    for (int level = 0; level <= 20; ++level) EXPECT_EQ(ZoomLevel(ZoomForLevel(level)), level);
}

}  // namespace
