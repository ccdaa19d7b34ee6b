// Picture geometry and view operations as tables: fitting, pan limits, the PIP, zoom levels,
// zoom at the pointer, steps through the reading column, the pan animation.
#include <cmath>

#include <gtest/gtest.h>

#include "camera/renderer/CameraView.h"

namespace {

// Builds CameraView values from plain numbers, applies one operation or geometry function to them
// and checks the resulting fields; no window, thread or clock takes part. Pans are fractions of
// the picture measured from its centre: a positive panX shows more of the left, a positive panY
// more of the bottom. Rectangles are in view pixels with the origin in the middle and y upwards.
// The view and frame sizes given here decide the fit, so most expected numbers can be worked out
// by hand from them.
CameraView ViewOf(int vw, int vh, int fw, int fh, float zoom = 1.0f) {
    CameraView v;
    v.quad.viewWidth = vw;
    v.quad.viewHeight = vh;
    v.quad.frameWidth = fw;
    v.quad.frameHeight = fh;
    v.quad.zoom = zoom;
    return v;
}

// The frame pixel shown at a window pixel.
void FramePointAt(const CameraView& v, float mx, float my, double& x, double& y) {
    const double fit = v.quad.Fit();
    // Window pixels per frame pixel. A 1600 x 1200 frame in an 800 x 600 view fits at 0.5, so at
    // level 6 (zoom about 2.456) this is about 1.228.
    const double s = fit * v.quad.zoom;
    // The first term is the frame point in the middle of the view, the second the pointer's
    // distance from it. At pan 0 and the scale above, mx = 500 gives 800 + 100 / 1.228, about 881.
    x = (0.5 - v.panX) * v.quad.frameWidth + (mx - v.quad.viewWidth * 0.5) / s;
    y = (0.5 + v.panY) * v.quad.frameHeight + (my - v.quad.viewHeight * 0.5) / s;
}

TEST(ZoomLevels, LevelsAndZoomsMatchAndClamp) {
    for (int level = 0; level <= 20; ++level) EXPECT_EQ(ZoomLevelOf(ZoomOfLevel(level)), level);
    EXPECT_FLOAT_EQ(ZoomOfLevel(-3), 1.0f);
    EXPECT_FLOAT_EQ(ZoomOfLevel(25), 20.0f);
    // The levels are spaced by a constant factor: 20 to the power 1/20 is about 1.1616, so twenty
    // steps lead from 1 to 20.
    EXPECT_NEAR(ZoomOfLevel(1), 1.1616f, 1e-4);
}

TEST(ZoomLevels, StepsAndTheRememberedLevel) {
    struct Case {
        const char* what;
        int startLevel;
        int (*op)(CameraView&);
        int level;
        int remembered;
    };
    // The remembered level starts at 5. Zooming in or resetting replaces it when the level
    // concerned is higher (10 from 9, 12 at the reset), but not when it is lower; zooming out from
    // 12 leaves it alone.
    const Case cases[] = {
        {"in from 2", 2, ApplyZoomIn, 3, 5},      {"in from 9", 9, ApplyZoomIn, 10, 10},
        {"in at 20", 20, ApplyZoomIn, 20, 20},    {"out at 0", 0, ApplyZoomOut, 0, 5},
        {"out from 12", 12, ApplyZoomOut, 11, 5}, {"reset at 3", 3, ApplyResetZoom, 0, 5},
        {"reset at 12", 12, ApplyResetZoom, 0, 12},
    };
    for (const Case& c : cases) {
        CameraView v = ViewOf(800, 600, 800, 600, ZoomOfLevel(c.startLevel));
        // Set to another icon first, so that the check below proves that each operation puts the
        // pointer icon back, even one that cannot change the level.
        v.gestureIcon = GESTURE_POINT;
        EXPECT_EQ(c.op(v), c.level) << c.what;
        EXPECT_EQ(ZoomLevelOf(v.quad.zoom), c.level) << c.what;
        EXPECT_EQ(v.restoreZoomLevel, c.remembered) << c.what;
        EXPECT_EQ(v.gestureIcon, GESTURE_POINTER) << c.what;
    }
    CameraView v = ViewOf(800, 600, 800, 600, ZoomOfLevel(12));
    ApplyResetZoom(v);
    // Reset goes to level 0 but keeps 12, and restore returns to it.
    EXPECT_EQ(ApplyRestoreZoom(v), 12);
}

TEST(FrameGeometry, PlacementLimitsAndThePip) {
    // A 4:3 frame in a 16:9 view at zoom 1: fitted to the height and centred whatever the pan.
    CameraView v = ViewOf(1280, 720, 640, 480);
    // The fit is the smaller of 1280/640 and 720/480, so 1.5, and the picture is 960 x 720: 480 to
    // each side and 360 up and down.
    QuadPlacement q = v.quad.Prepare(0.3f, -0.4f, 0, FrameQuad::kMainView);
    EXPECT_FLOAT_EQ(q.rect.left, -480);
    EXPECT_FLOAT_EQ(q.rect.right, 480);
    EXPECT_FLOAT_EQ(q.rect.top, 360);
    EXPECT_FLOAT_EQ(q.rect.bottom, -360);
    float p = 0.3f;
    // The picture is narrower than the view, so there is nothing to pan and the value goes to 0.
    v.quad.ClampPanX(p);
    EXPECT_FLOAT_EQ(p, 0.0f);

    // Zoom 4, pan 10: held with the picture's left edge on the view's left edge.
    v.quad.zoom = 4;
    q = v.quad.Prepare(10, 0, 0, FrameQuad::kMainView);
    EXPECT_FLOAT_EQ(q.rect.left, -640);
    p = 10;
    v.quad.ClampPanX(p);
    // The picture is 3840 wide and reaches 1920 to each side, so the largest pan is (1920 - 640) /
    // 3840 = 1/3.
    const double zw = 640 * 1.5 * 4;
    EXPECT_NEAR(p, (-640 + zw / 2) / zw, 1e-6);

    // At zoom 1 the visible region is the whole PIP; the PIP sits in the lower right corner.
    v.quad.zoom = 1;
    v.quad.pipLift = 40;
    // The PIP is a quarter of the fitted picture, 240 x 180, and the lift of 40 raises it from the
    // lower edge. The pans of 100 must have no effect on it.
    const ViewRect pip = v.quad.Prepare(100, 100, 0, FrameQuad::kPip).rect;
    const ViewRect visible = v.quad.GetPipViewRect(0, 0);
    EXPECT_FLOAT_EQ(pip.left, 640 - 240);
    EXPECT_FLOAT_EQ(pip.right, 640);
    EXPECT_FLOAT_EQ(pip.bottom, 40 - 360);
    EXPECT_FLOAT_EQ(pip.top, 40 - 360 + 180);
    EXPECT_FLOAT_EQ(visible.left, pip.left);
    EXPECT_FLOAT_EQ(visible.right, pip.right);
    EXPECT_FLOAT_EQ(visible.top, pip.top);
    EXPECT_FLOAT_EQ(visible.bottom, pip.bottom);
}

TEST(FrameGeometry, QuarterTurnsByExactValue) {
    // The count runs against the names: kRotation270 is one turn and kRotation90 is three. An
    // angle that equals none of the constants, such as 0.5, counts as no turn.
    EXPECT_EQ(QuarterTurnsOf(kRotation270), 1);
    EXPECT_EQ(QuarterTurnsOf(kRotation180), 2);
    EXPECT_EQ(QuarterTurnsOf(kRotation90), 3);
    EXPECT_EQ(QuarterTurnsOf(0.5f), 0);
}

TEST(FrameGeometry, TheColumnBandStopsThePanAtItsEdge) {
    CameraView v = ViewOf(800, 600, 800, 600, 4);
    float left = 0, right = 0;
    v.quad.GetVisibleRangeX(0, left, right);
    // At zoom 4 a quarter of the picture is visible. Left is the larger value, since positive is
    // to the left: here 0.125 and -0.125.
    EXPECT_NEAR(left - right, 0.25, 1e-6);
    v.quad.columnLeft = left;
    v.quad.columnRight = right;
    // Pan -0.3 would show -0.175 to -0.425, beyond the column's right edge at -0.125, so the clamp
    // has to bring it back.
    float p = -0.3f;  // further right
    v.quad.ClampPanX(p);
    float l2 = 0, r2 = 0;
    v.quad.GetVisibleRangeX(p, l2, r2);
    EXPECT_NEAR(r2, right, 1e-6);
}

TEST(ViewOperations, ZoomAtThePointerKeepsThePointedPointWhereItIs) {
    struct Case {
        float mx, my;
        int level;
        ZoomAtKind kind;
        float panX, panY;
    };
    const Case cases[] = {{500, 250, 6, ZoomAtKind::In, 0, 0},
                          {300, 400, 8, ZoomAtKind::Out, 0.1f, -0.1f},
                          {420, 310, 10, ZoomAtKind::In, -0.05f, 0.05f}};
    for (const Case& c : cases) {
        // The frame is twice the view's size, so a mix-up of frame and window pixels would show;
        // with equal sizes it would not.
        CameraView v = ViewOf(800, 600, 1600, 1200, ZoomOfLevel(c.level));
        v.panX = c.panX;
        v.panY = c.panY;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        FramePointAt(v, c.mx, c.my, x0, y0);
        ApplyZoomAt(v, c.mx, c.my, c.kind);
        FramePointAt(v, c.mx, c.my, x1, y1);
        EXPECT_NEAR(x1, x0, 0.01) << c.mx;
        EXPECT_NEAR(y1, y0, 0.01) << c.my;
    }
    // Restore at level 0 goes to the remembered level around the pointer.
    CameraView v = ViewOf(800, 600, 800, 600);
    v.restoreZoomLevel = 9;
    // The pointer is right of and above the middle. Keeping frame point (600, 150) under it at
    // level 9, zoom about 3.85, works out as a pan of about -0.185 on both axes.
    EXPECT_EQ(ApplyZoomAt(v, 600, 150, ZoomAtKind::Restore), 9);
    EXPECT_LT(v.panX, 0);
    EXPECT_LT(v.panY, 0);
}

TEST(ViewOperations, StepsFollowTheReadingColumn) {
    CameraView v = ViewOf(800, 600, 800, 600, 4);
    float left = 0, right = 0;
    v.quad.GetVisibleRangeX(-0.375f, left, right);  // the right end of the picture
    v.panX = -0.375f;
    v.panY = -0.375f;  // the top
    ApplyPanStep(v, 3);
    EXPECT_NEAR(v.panTargetX, 0.375f, 1e-6) << "to the column's left end";
    EXPECT_GT(v.panTargetY, -0.375f) << "half a view down";
    // The way from -0.375 to 0.375 is 0.75, divided over ten passes.
    EXPECT_NEAR(v.panStepX, 0.075f, 1e-6);

    // No move may count as running when the pans are next set by hand.
    v.panAnimating = false;
    v.panX = -0.375f;
    v.panY = 0.375f;  // the bottom: no line below
    ApplyPanStep(v, 3);
    EXPECT_NEAR(v.panTargetX, -0.375f, 1e-6);
    EXPECT_NEAR(v.panTargetY, 0.375f, 1e-6);
}

TEST(ViewOperations, AMoveIsAnnouncedOnceAndNeverAfterADrag) {
    CameraView v = ViewOf(800, 600, 800, 600, 2);
    // The first step reports that the move should be announced, the repeat does not. A drag uses
    // up the announcement as well, so a step after it reports false.
    EXPECT_TRUE(ApplyPanStep(v, 1));
    EXPECT_FALSE(ApplyPanStep(v, 1));
    CameraView dragged = ViewOf(800, 600, 800, 600, 2);
    ApplyPanBy(dragged, 10, 10);
    EXPECT_FALSE(ApplyPanStep(dragged, 0));
}

TEST(ViewOperations, AnAxisNotAnimatedStaysWhereADragLeftIt) {
    CameraView v = ViewOf(800, 600, 800, 600, 4);
    AnimatePanTo(v, 0.2f, 0.1f, 10);
    // Twelve passes for a move of ten: the extra ones must not carry it past its target.
    for (int i = 0; i < 12; ++i) AdvancePanAnimation(v);
    EXPECT_FALSE(v.panAnimating);
    ApplyPanBy(v, 200, 0);  // drag: x moves away from the old target
    const float draggedX = v.panX;
    // Without this the check at the end would prove nothing, because the old target and the
    // dragged position would be the same.
    ASSERT_NE(draggedX, 0.2f);
    // An empty x means that the axis takes no part; the target of 0.2 left from the first move
    // must not pull it back.
    AnimatePanTo(v, std::nullopt, 0.3f, 20);
    for (int i = 0; i < 25; ++i) AdvancePanAnimation(v);
    EXPECT_FLOAT_EQ(v.panX, draggedX);
    EXPECT_FLOAT_EQ(v.panY, 0.3f);
}

TEST(ViewOperations, NoSizeKeepsPansFinite) {
    // Taken by value, since the operations change the view. One has no window size, the other no
    // frame size, and both sizes end up in divisions.
    for (CameraView v : {ViewOf(0, 0, 800, 600, 2), ViewOf(800, 600, 0, 0, 2)}) {
        ApplyZoomAt(v, 10, 10, ZoomAtKind::In);
        ApplyPanBy(v, 5, 5);
        ApplyPanStep(v, 2);
        float p = 0.4f;
        v.quad.ClampPanX(p);
        EXPECT_TRUE(std::isfinite(v.panX) && std::isfinite(v.panY) && std::isfinite(v.quad.zoom));
        EXPECT_EQ(v.panX, 0);
        // With no size there are no limits to compute, so the clamp leaves the value as given.
        EXPECT_EQ(p, 0.4f);
    }
}

TEST(PipGeometry, PartsArePlacedInTheCorner) {
    CameraView v = ViewOf(800, 600, 800, 600, 2);
    v.panX = 0.25f;
    v.panY = -0.25f;
    v.quad.pipLift = 40;
    v.quad.columnLeft = 0.3f;
    v.quad.columnRight = -0.2f;
    const PipGeometry g = ComputePipGeometry(v);
    EXPECT_FLOAT_EQ(g.pip.left, 200);
    EXPECT_FLOAT_EQ(g.pip.bottom, -260);
    EXPECT_FLOAT_EQ(g.pip.top, -110);
    // The PIP is 200 wide with its middle at 300. Positive is to the left, so the column edges
    // land at 300 - 0.3 x 200 = 240 and 300 + 0.2 x 200 = 340.
    EXPECT_FLOAT_EQ(g.band.left, 240);
    EXPECT_FLOAT_EQ(g.band.right, 340);
    EXPECT_FLOAT_EQ(g.band.top, g.pip.top);
    // The icon marks the middle of the visible part: cx = 250 and cy = -147.5, the PIP's centre
    // shifted by the pan times its size.
    const float cx = 400 - 100 - 0.25f * 200, cy = 40 - 300 + 75 + 0.25f * 150;
    EXPECT_FLOAT_EQ((g.icon.left + g.icon.right) / 2, cx);
    EXPECT_FLOAT_EQ((g.icon.top + g.icon.bottom) / 2, cy);
    EXPECT_FLOAT_EQ(g.icon.right - g.icon.left, 25);  // 100 x fit / (2 zoom)
    EXPECT_FLOAT_EQ(g.displayWidth, 800);
}

}  // namespace
