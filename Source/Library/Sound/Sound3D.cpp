/*
 * Fills the emitter records handed to X3DAudio and computes a placement without it. A record
 * starts from the constant curves here or from another record, and must then stay where it is in
 * memory, because its emitter points into it. Sound3D_Place reduces listener and source geometry
 * to one volume and one pan and keeps no state.
 */
#include "Sound/Sound3D.h"

#include <algorithm>
#include <cstring>

#include "Core/BaseFunc.h"
#include "Graphics/Math3D.h"

namespace {

const Sound3DCurvePoint kVolumePoints[] = {{0.0f, 1.0f}, {1.0f, 0.0f}};
const Sound3DCurvePoint kLfePoints[] = {{0.0f, 1.0f}, {0.25f, 0.0f}, {1.0f, 0.0f}};
const Sound3DCurvePoint kReverbPoints[] = {{0.0f, 0.5f}, {0.75f, 1.0f}, {1.0f, 0.0f}};
const Sound3DCurve kVolumeCurve = {kVolumePoints, 2};
const Sound3DCurve kLfeCurve = {kLfePoints, 3};
const Sound3DCurve kReverbCurve = {kReverbPoints, 3};

const Sound3DCone kListenerCone = {2.6179941f, 5.7595868f, 1.0f, 0.75f, 0.0f, 0.25f, 0.708f, 1.0f};
const Sound3DListener kListener = {{0, 0, 1}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, &kListenerCone};

float Dot(const float a[3], const Vector3F& b) { return a[0] * b.x + a[1] * b.y + a[2] * b.z; }

}  // namespace

void Sound3D_InitializeEmitter(Sound3DEmitterRecord* r, const Sound3DEmitterRecord* source, uint32_t channels) {
  if (source) {
    r->cone = source->cone;
    r->emitter = source->emitter;
    std::memcpy(r->azimuths, source->azimuths, sizeof r->azimuths);
  } else {
    r->cone = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    std::memset(r->azimuths, 0, sizeof r->azimuths);
    Sound3DEmitter& e = r->emitter;
    e = {};
    e.front = {0, 0, 1};
    e.top = {0, 1, 0};
    e.innerRadius = 2.0f;
    e.innerRadiusAngle = 0.7853982f;
    e.channelCount = channels;
    e.channelRadius = 0.1f;
    e.volumeCurve = &kVolumeCurve;
    e.lfeCurve = &kLfeCurve;
    e.reverbCurve = &kReverbCurve;
    e.curveDistanceScaler = 14.0f;
    e.dopplerScaler = 1.0f;
  }
  // A copied emitter still points at the source's cone and azimuths, so both pointers are set
  // again on either path.
  r->emitter.cone = &r->cone;
  r->emitter.channelAzimuths = r->azimuths;
}

const Sound3DListener* Sound3D_DefaultListener() { return &kListener; }

void Sound3D_Place(const float listenerPosition[3], const float listenerFront[3], const float listenerRight[3],
                   const float listenerCone[4], const float position[3], float radius, float* volume, float* pan) {
  const Vector3F d = {position[0] - listenerPosition[0], position[1] - listenerPosition[1],
                      position[2] - listenerPosition[2]};
  const float distance = std::max(Math_VectorLength(d), 1e-13f);
  // A source 2.5 away inside a radius of 10 gets 0.75. The floor on the distance avoids a division
  // by zero at the listener's own place, even with a radius of 0.
  const float distanceFactor = distance > radius ? 0.0f : 1.0f - distance / radius;
  const float inverse = 1.0f / distance;
  const Vector3F n = {d.x * inverse, d.y * inverse, d.z * inverse};
  // Cone angles span both sides of the front, so the angle is doubled: a source 90 degrees off
  // counts as 180.
  const float angle = 2.0f * BaseFunc_AcosF(std::clamp(Dot(listenerFront, n), -1.0f, 1.0f));
  const float inner = listenerCone[0], outer = listenerCone[1];
  float coneFactor;
  if (angle < inner) coneFactor = listenerCone[2];
  else if (angle > outer) coneFactor = listenerCone[3];
  else coneFactor = (angle - inner) / (outer - inner) * (listenerCone[3] - listenerCone[2]) + listenerCone[2];
  *pan = std::clamp(Dot(listenerRight, n), -0.8f, 0.8f);
  *volume = coneFactor * distanceFactor;
}

float Sound3D_LowPassFrequency(float coefficient) {
  float sine, cosine;
  // The angle is pi/6 times the coefficient, so 0 gives 0 and 1 gives 2 * sin(30 degrees) = 1.
  BaseFunc_SinCosF(0.5235988f * coefficient, &sine, &cosine);
  return 2.0f * sine;
}
