#pragma once
// 3D placement of a sound buffer: the emitter X3DAudio takes (our own layout
// of its records), its start values, and the library's own distance, cone
// and pan computation for outputs without X3DAudio.
#include <cstdint>

struct Sound3DVector {
  float x, y, z;
};
struct Sound3DCurvePoint {
  float distance, value;
};
struct Sound3DCurve {
  const Sound3DCurvePoint* points;
  uint32_t pointCount;
};
struct Sound3DCone {
  float innerAngle, outerAngle, innerVolume, outerVolume, innerLowPass, outerLowPass, innerReverb, outerReverb;
};
struct Sound3DListener {
  Sound3DVector front, top, position, velocity;
  const Sound3DCone* cone;
};
struct Sound3DEmitter {
  const Sound3DCone* cone;
  Sound3DVector front, top, position, velocity;
  float innerRadius, innerRadiusAngle;
  uint32_t channelCount;
  float channelRadius;
  float* channelAzimuths;
  const Sound3DCurve *volumeCurve, *lfeCurve, *lowPassDirectCurve, *lowPassReverbCurve, *reverbCurve;
  float curveDistanceScaler, dopplerScaler;
};
struct Sound3DDspSettings {
  float* matrix;
  float* delayTimes;
  uint32_t sourceChannels, destinationChannels;
  float lowPassDirect, lowPassReverb, reverbLevel, dopplerFactor;
  float emitterToListenerAngle, emitterToListenerDistance, emitterVelocity, listenerVelocity;
};
static_assert(sizeof(Sound3DEmitter) == 100 && sizeof(Sound3DDspSettings) == 48, "X3DAudio's record sizes");

// A buffer's emitter with its own cone and azimuths.
struct Sound3DEmitterRecord {
  Sound3DEmitter emitter;
  Sound3DCone cone;
  float azimuths[9];
};

// The start values of a buffer's emitter; with a source, the source's
// settings pointing at this record's own cone and azimuths.
void Sound3D_InitializeEmitter(Sound3DEmitterRecord* record, const Sound3DEmitterRecord* source, uint32_t channels);
// The listener X3DAudio is given: front (0, 0, 1), top (0, 1, 0), at the origin.
const Sound3DListener* Sound3D_DefaultListener();

// The library's own placement: the distance factor inside `radius` times the
// listener cone's factor, and the pan toward the listener's right, within
// -0.8..0.8. Listener cone: inner angle, outer angle, inner and outer volume.
void Sound3D_Place(const float listenerPosition[3], const float listenerFront[3], const float listenerRight[3],
                   const float listenerCone[4], const float position[3], float radius, float* volume, float* pan);
// The low-pass filter frequency of an X3DAudio coefficient.
float Sound3D_LowPassFrequency(float coefficient);
