// The library's own 3D placement and the emitter's start values.
#include <gtest/gtest.h>

#include "Sound/Sound3D.h"

namespace {

const float kOrigin[3] = {0, 0, 0}, kFront[3] = {0, 0, 1}, kRight[3] = {1, 0, 0};
// Inner and outer angle in radians, then inner and outer volume. The angles are full openings of
// 150 and 330 degrees, so they count as 75 and 165 degrees to either side of the front.
const float kCone[4] = {2.6179941f, 5.7595868f, 1.0f, 0.75f};

// Volume is 1 - distance / radius times the cone's factor. At 90 degrees to the side the factor
// lies (90 - 75) / (165 - 75) = 1/6 of the way from 1 to 0.75, hence 0.9583333. Pan is the
// rightward share of the distance, held within 0.8: (3, 0, 4) gives 3 / 5 = 0.6. At the listener
// there is no direction, and the expected factor is that of 90 degrees.
TEST(Sound3D, DistanceConeAndPan) {
  struct Case {
    float position[3], radius, volume, pan;
  } cases[] = {
      {{0, 0, 20}, 14, 0.0f, 0.0f},                // beyond the radius
      {{0, 0, 7}, 14, 0.5f, 0.0f},                 // straight ahead at half the radius
      {{7, 0, 0}, 14, 0.5f * 0.9583333f, 0.8f},    // to the right: between the cone's angles
      {{-7, 0, 0}, 14, 0.5f * 0.9583333f, -0.8f},  // to the left
      {{0, 0, -7}, 14, 0.5f * 0.75f, 0.0f},        // behind: the outer volume
      {{0, 0, 0}, 14, 0.9583333f, 0.0f},           // at the listener
      {{3, 0, 4}, 10, 0.5f, 0.6f},                 // a pan within the limit
  };
  for (const Case& c : cases) {
    // No case expects -1, so an output left unwritten fails.
    float volume = -1, pan = -1;
    Sound3D_Place(kOrigin, kFront, kRight, kCone, c.position, c.radius, &volume, &pan);
    EXPECT_NEAR(volume, c.volume, 1e-4) << c.position[0] << " " << c.position[2];
    EXPECT_NEAR(pan, c.pan, 1e-5) << c.position[0] << " " << c.position[2];
  }
}

TEST(Sound3D, EmitterStartValuesAndCopies) {
  Sound3DEmitterRecord first{}, copy{};
  Sound3D_InitializeEmitter(&first, nullptr, 1);
  const Sound3DEmitter& e = first.emitter;
  EXPECT_EQ(e.cone, &first.cone);
  EXPECT_EQ(e.channelAzimuths, first.azimuths);
  EXPECT_FLOAT_EQ(e.innerRadius, 2.0f);
  EXPECT_FLOAT_EQ(e.innerRadiusAngle, 0.7853982f);
  EXPECT_FLOAT_EQ(e.channelRadius, 0.1f);
  EXPECT_FLOAT_EQ(e.curveDistanceScaler, 14.0f);
  EXPECT_FLOAT_EQ(e.dopplerScaler, 1.0f);
  EXPECT_EQ(e.channelCount, 1u);
  EXPECT_FLOAT_EQ(e.front.z, 1.0f);
  EXPECT_FLOAT_EQ(e.top.y, 1.0f);
  ASSERT_EQ(e.reverbCurve->pointCount, 3u);
  EXPECT_FLOAT_EQ(e.reverbCurve->points[1].distance, 0.75f);
  EXPECT_EQ(e.lowPassDirectCurve, nullptr);
  EXPECT_FLOAT_EQ(first.cone.outerVolume, 1.0f);

  first.emitter.position = {1, 2, 3};
  first.cone.innerAngle = 0.5f;
  Sound3D_InitializeEmitter(&copy, &first, 2);
  // The copy takes over the values, but its pointers must lead into its own record; otherwise it
  // would still depend on the first one's cone and azimuths.
  EXPECT_EQ(copy.emitter.cone, &copy.cone);
  EXPECT_EQ(copy.emitter.channelAzimuths, copy.azimuths);
  EXPECT_FLOAT_EQ(copy.emitter.position.y, 2.0f);
  EXPECT_FLOAT_EQ(copy.cone.innerAngle, 0.5f);

  EXPECT_FLOAT_EQ(Sound3D_LowPassFrequency(1.0f), 1.0f);
  EXPECT_FLOAT_EQ(Sound3D_LowPassFrequency(0.0f), 0.0f);
  EXPECT_NEAR(Sound3D_DefaultListener()->cone->outerReverb, 1.0f, 0);
}

}  // namespace
