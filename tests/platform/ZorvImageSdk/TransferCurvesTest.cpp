// Kurv3 and Kurv4: known points, monotony and inverses, also below black.
#include <gtest/gtest.h>

#include "ZorvImageSdk/Transform/Pixel/TransferCurves.h"

using namespace ZorvImageSdk::Transform::Pixel;

TEST(TransferCurvesTest, CurvesHitTheirDocumentedPoints) {
    EXPECT_NEAR(encodeCurve(EncodingCurve::Kurv3, 0.18f), 0.279f, 1e-3f);
    EXPECT_NEAR(encodeCurve(EncodingCurve::Kurv4, 0.18f), 0.304f, 1e-3f);
    EXPECT_NEAR(encodeCurve(EncodingCurve::Kurv3, 0.0f), 0.1f, 1e-6f);
    EXPECT_NEAR(decodeCurve(EncodingCurve::Kurv4, 1.0f), 591.0f, 1.0f);
    EXPECT_EQ(encodeCurve(EncodingCurve::Linear, 3.5f), 3.5f);
}

TEST(TransferCurvesTest, DecodeUndoesEncodeAndOrderIsKept) {
    for (EncodingCurve curve : {EncodingCurve::Kurv3, EncodingCurve::Kurv4}) {
        float previous = -1e9f;
        for (float x : {-0.05f, -0.001f, 0.0f, 0.001f, 0.18f, 1.0f, 10.0f, 50.0f}) {
            const float y = encodeCurve(curve, x);
            EXPECT_GT(y, previous) << x;
            previous = y;
            EXPECT_NEAR(decodeCurve(curve, y), x, 1e-4f + 1e-4f * x) << x;
        }
    }
}

TEST(TransferCurvesTest, TextsMapToCurves) {
    EXPECT_EQ(encodingCurveFor("Kurv3"), EncodingCurve::Kurv3);
    EXPECT_EQ(encodingCurveFor("Kurv4"), EncodingCurve::Kurv4);
    EXPECT_EQ(encodingCurveFor("linear"), EncodingCurve::Linear);
    EXPECT_FALSE(encodingCurveFor("BT.1886"));
    EXPECT_STREQ(encodingCurveText(EncodingCurve::Kurv4), "Kurv4");
}
