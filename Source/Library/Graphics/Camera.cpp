/*
 * Holds the transforms of 3D drawing as double matrices with float copies, and keeps the matrices
 * derived from them and the view frustum in step. A matrix setter draws what is pending, stores
 * the new matrix, recomputes the derived ones and, with hardware running, sends a float copy on.
 * The camera calls build a view, viewport or projection matrix and hand it to those setters, so
 * they inherit that order. The shared state is Graphics_CameraState; screen size and draw area
 * come from Graphics_CameraTarget, whose width must not be 0 when a perspective or orthographic
 * projection is built.
 */
#include "Graphics/Camera.h"

#include <cmath>
#include <initializer_list>

#include "Core/BaseFunc.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"

GraphicsCameraTarget Graphics_CameraTarget;
GraphicsCameraState Graphics_CameraState;

namespace {

constexpr double kHalfPi = 3.14159265358979323846 / 2.0;
// 60 degrees as a float, widened.
constexpr double kDefaultFieldOfView = 1.0471975803375244;

GraphicsCameraState& state = Graphics_CameraState;
const GraphicsCameraTarget& drawTarget = Graphics_CameraTarget;

// The double master is what the derived matrices are computed from; the copy is narrowed from it
// here, so the two cannot drift apart.
void Assign(CameraMatrix* to, const Matrix4D* m) {
  to->master = *m;
  Math_ConvertMatrixDoubleToFloat(&to->copy, &to->master);
}

void Assign(CameraMatrix* to, const Matrix4F* m) {
  to->copy = *m;
  Math_ConvertMatrixFloatToDouble(&to->master, &to->copy);
}

void SetIdentity(CameraMatrix* to) {
  Math_SetIdentityMatrixDouble(&to->master);
  Math_SetIdentityMatrix(&to->copy);
}

void Refresh(CameraMatrix* m) { Math_ConvertMatrixDoubleToFloat(&m->copy, &m->master); }

// Every stored matrix: draw what is batched under the old one first.
template <typename M>
void Store(CameraMatrix* to, const M* m) {
  Graphics_FlushPending();
  Assign(to, m);
  // Cleared before the refresh, which returns at once while the flag is set.
  state.derivedUpToDate = 0;
  Graphics_Camera_RefreshDerivedMatrices();
}

// The applied flag is raised after a send only; with no hardware running the matrix is stored and
// the flag keeps its value. What send returns is dropped, and the result is 0 either way.
template <typename M>
int StoreAndSend(CameraMatrix* to, const M* m, int* applied, int (*send)(const Matrix4F*)) {
  Store(to, m);
  if (Graphics_IsHardwareRunning()) {
    send(&to->copy);
    *applied = 1;
  }
  return 0;
}

Vector3D Divided(Vector3D v, double w) { return Vector3D{v.x / w, v.y / w, v.z / w}; }

// Takes the draw area's corners at depth 0 and 1 back through the inverse of world-to-screen and
// builds the six planes from them. World-to-screen contains the world matrix, so corners and
// planes are in coordinates before that matrix is applied. An empty area leaves zeroed corners and
// planes.
void ComputeFrustum() {
  if (drawTarget.drawAreaEmpty) {
    for (auto& corner : state.frustumCorners) corner = Vector3D{};
    for (auto& plane : state.frustumPlanes) plane = PlaneD{};
    return;
  }
  const double left = drawTarget.drawArea[0], top = drawTarget.drawArea[1];
  const double right = drawTarget.drawArea[2], bottom = drawTarget.drawArea[3];
  Vector3D* p = state.frustumCorners;
  const Vector3D screen[4] = {{left, top, 0}, {right, top, 0}, {left, bottom, 0}, {right, bottom, 0}};
  for (int i = 0; i < 4; ++i) {
    p[i] = Graphics_Camera_ScreenToWorldD(screen[i]);
    p[i + 4] = Graphics_Camera_ScreenToWorldD(Vector3D{screen[i].x, screen[i].y, 1});
  }
  // Each plane passes through `through` with normal (p[a] - p[b]) x (p[c] - p[d]).
  struct PlaneCorners {
    int through, a, b, c, d;
  };
  // The operand order turns the normals inwards. For the left plane of an orthographic view along
  // +z with y up, p[4] - p[0] points forwards and p[2] - p[0] down, and (0, 0, 1) x (0, -1, 0)
  // points along +x, into the view. Swapping the two differences would reverse the inside test of
  // Graphics_Camera_ClipTestBox8.
  static constexpr PlaneCorners kPlanes[6] = {
      {0, 4, 0, 2, 0},  // left
      {1, 3, 1, 5, 1},  // right
      {2, 6, 2, 3, 2},  // bottom
      {0, 1, 0, 4, 0},  // top
      {0, 2, 0, 1, 0},  // near
      {4, 5, 4, 6, 4},  // far
  };
  for (int i = 0; i < 6; ++i) {
    const PlaneCorners& k = kPlanes[i];
    Vector3D u, v, normal;
    Math_VectorSubDouble(&u, p[k.a], p[k.b]);
    Math_VectorSubDouble(&v, p[k.c], p[k.d]);
    Math_VectorCrossDouble(&normal, u, v);
    Math_NormalizePlaneDouble(&state.frustumPlanes[i], p[k.through], normal);
  }
}

}  // namespace

void Graphics_Camera_Initialize() {
  state = GraphicsCameraState{};
  for (CameraMatrix* m : {&state.projection2D, &state.world, &state.view, &state.projection, &state.cameraViewport,
                          &state.drawAreaViewport, &state.drawAreaViewportInverse, &state.worldView,
                          &state.viewProjectionViewport, &state.worldToScreen, &state.worldToScreenInverse,
                          &state.billboard}) {
    SetIdentity(m);
  }
  Math_SetIdentityMatrix(&state.textureTransform);
  Math_SetIdentityMatrixDouble(&state.userProjection);
  Math_SetIdentityMatrixDouble(&state.cameraView);
  state.projectionMode = 0;
  state.nearZ = 10.0;
  state.farZ = 10000.0;
  state.aspectScale = 1.0;
  state.fieldOfView = kDefaultFieldOfView;
  state.orthoSize = 1.0;
  state.screenCentreScale = 1.0f;
}

int Graphics_Camera_SetDrawAreaViewport(int left, int top, int right, int bottom) {
  const double width = static_cast<double>(right - left), height = static_cast<double>(bottom - top);
  Math_ViewportMatrixDouble(&state.drawAreaViewport.master, width / 2 + left, height / 2 + top, width, height);
  Refresh(&state.drawAreaViewport);
  Math_InverseMatrixDouble(&state.drawAreaViewportInverse.master, &state.drawAreaViewport.master);
  Refresh(&state.drawAreaViewportInverse);
  Graphics_CameraTarget.mode2D = 0;
  state.applied3D = 0;
  state.projectionApplied = 0;
  return 0;
}

int Graphics_Camera_ResetDefault2D() {
  const int width = drawTarget.width, height = drawTarget.height;
  state.aspectScale = 1.0;
  Graphics_Camera_RebuildProjection();
  Matrix4D identity;
  Math_SetIdentityMatrixDouble(&identity);
  Graphics_Camera_SetWorldMatrixD(&identity);
  Graphics_Camera_SetScreenCentreD(width / 2.0, height / 2.0);
  // The distance at which the 60-degree view spans the screen height.
  const float distance = static_cast<float>(height / 2) / 0.57735026f;
  // For 640 x 480 the distance is 240 / 0.57735026, about 415.7; the camera stands at (320, 240,
  // -415.7) and looks along +z at the screen's centre.
  const float x = static_cast<float>(width) * 0.5f, y = static_cast<float>(height) * 0.5f;
  Graphics_Camera_LookAt(Vector3F{x, y, -distance}, Vector3F{x, y, -distance + 1.0f}, Vector3F{0.0f, 1.0f, 0.0f});
  state.projectionMode = 0;
  state.fieldOfView = kDefaultFieldOfView;
  Graphics_Camera_RebuildProjection();
  // The range follows the distance: with 415.7, near becomes about 41.6 and far about 20415.7, so
  // the z = 0 plane lies between them. The rebuild after it is what brings the new range into the
  // projection.
  state.nearZ = distance * 0.1f;
  state.farZ = distance + 20000.0f;
  Graphics_Camera_RebuildProjection();
  return 0;
}

int Graphics_Camera_GetDeviceProjection(Matrix4F* out) {
  if (drawTarget.mode2D) {
    Math_MultiplyMatrix(out, &state.projection2D.copy, &state.drawAreaViewportInverse.copy);
  } else {
    Math_MultiplyMatrix(out, &state.projection.copy, &state.cameraViewport.copy);
    Math_MultiplyMatrix(out, out, &state.drawAreaViewportInverse.copy);
  }
  return 0;
}

int Graphics_Camera_SetWorldMatrixD(const Matrix4D* world) {
  return StoreAndSend(&state.world, world, &state.worldApplied, Graphics_Hardware_ApplyWorldMatrix_Platform);
}

int Graphics_Camera_SetWorldMatrix(const Matrix4F* world) {
  return StoreAndSend(&state.world, world, &state.worldApplied, Graphics_Hardware_ApplyWorldMatrix_Platform);
}

int Graphics_Camera_ApplyViewMatrixD(const Matrix4D* view) {
  return StoreAndSend(&state.view, view, &state.viewApplied, Graphics_Hardware_ApplyViewMatrix_Platform);
}

int Graphics_Camera_SetViewMatrix(const Matrix4F* view) {
  return StoreAndSend(&state.view, view, &state.viewApplied, Graphics_Hardware_ApplyViewMatrix_Platform);
}

int Graphics_Camera_SetViewportMatrixD(const Matrix4D* viewport) {
  Store(&state.cameraViewport, viewport);
  // The device receives the camera viewport as part of its projection.
  if (Graphics_IsHardwareRunning()) Graphics_Hardware_ApplyProjection_Platform(&state.projection.copy);
  return 0;
}

int Graphics_Camera_SetProjectionMatrixD(const Matrix4D* projection) {
  Store(&state.projection, projection);
  if (Graphics_IsHardwareRunning()) {
    Graphics_FlushPending();
    // Cleared before the send because Graphics_Camera_GetDeviceProjection returns the 2D matrix
    // while mode2D is set.
    Graphics_CameraTarget.mode2D = 0;
    state.projectionApplied = 1;
    Graphics_Hardware_ApplyProjection_Platform(&state.projection.copy);
  }
  return 0;
}

int Graphics_Camera_SetUserProjectionMatrixD(const Matrix4D* projection) {
  // Mode 2 makes the rebuild pass userProjection on untouched, so later changes of the field of
  // view, range or screen size do not replace it.
  state.projectionMode = 2;
  state.userProjection = *projection;
  return Graphics_Camera_RebuildProjection();
}

int Graphics_Camera_RebuildProjection() {
  double aspect = 1.0;
  if (state.projectionMode != 2) {
    aspect = static_cast<double>(drawTarget.height) / static_cast<double>(drawTarget.width) * state.aspectScale;
  }
  if (state.projectionMode == 0) {
    Math_PerspectiveFovMatrixDouble(&state.userProjection, state.fieldOfView, state.nearZ, state.farZ, aspect);
  } else if (state.projectionMode == 1) {
    Math_OrthoMatrixDouble(&state.userProjection, state.orthoSize, state.nearZ, state.farZ, aspect);
  }
  return Graphics_Camera_SetProjectionMatrixD(&state.userProjection);
}

int Graphics_Camera_LookAt(Vector3F position, Vector3F target, Vector3F up) {
  return Graphics_Camera_LookAtD(Vector3D{position.x, position.y, position.z}, Vector3D{target.x, target.y, target.z},
                                 Vector3D{up.x, up.y, up.z});
}

int Graphics_Camera_LookAtD(Vector3D position, Vector3D target, Vector3D up) {
  state.positionSet = 1;
  state.position = position;
  state.target = target;
  // The stored up vector is made perpendicular to the viewing direction.
  Vector3D direction, side, perpendicular;
  // With direction (0, 0, 1) and up (0, 1, 1) the side is (-1, 0, 0) and the second product (0, 1,
  // 0). An up parallel to the direction makes both products zero, so the caller has to avoid it.
  Math_VectorSubDouble(&direction, target, position);
  Math_VectorCrossDouble(&side, direction, up);
  Math_VectorCrossDouble(&perpendicular, side, direction);
  Math_VectorNormalizeDouble(&state.up, perpendicular);
  Matrix4D view;
  Math_LookAtMatrixDouble(&view, position, target, state.up);
  Graphics_Camera_ApplyViewMatrixD(&view);
  state.cameraView = view;
  Graphics_Camera_ComputeAngles();
  return 0;
}

int Graphics_Camera_SetScreenCentreD(double x, double y) {
  state.screenCentreX = x;
  state.screenCentreY = y;
  Matrix4D viewport;
  // The size is that of the whole draw screen, not of the draw area; screenCentreScale enlarges it
  // about the given centre.
  Math_ViewportMatrixDouble(&viewport, x, y, drawTarget.width * state.screenCentreScale,
                            drawTarget.height * state.screenCentreScale);
  return Graphics_Camera_SetViewportMatrixD(&viewport);
}

int Graphics_DrawSetting_SetWorldMatrix(const Matrix4F* world) {
  if (Graphics_IsHardwareRunning()) Graphics_Hardware_SetWorldMatrix_Platform(world);
  state.worldApplied = 0;
  state.applied3D = 0;
  return 0;
}

int Graphics_DrawSetting_SetTextureTransform(int stage, const Matrix4F* matrix, int flag) {
  if (Graphics_IsHardwareRunning()) Graphics_Hardware_SetTextureTransform_Platform(flag, matrix, stage);
  state.textureTransformApplied = 0;
  state.applied3D = 0;
  return 0;
}

Vector3D Graphics_Camera_WorldToScreenD(Vector3D world) {
  Vector3D p;
  double w;
  Math_TransformVector4Double(&p, &w, world, 1.0, &state.worldToScreen.master);
  return Divided(p, w);
}

Vector3D Graphics_Camera_ScreenToWorldD(Vector3D screen) {
  // The inverse is computed on the first request after a matrix change and kept until
  // Graphics_Camera_RefreshDerivedMatrices clears the flag. A failed inversion is not recorded, so
  // the next call tries again.
  if (!state.inverseComputed) {
    Matrix4D inverse;
    if (Math_InverseMatrixDouble(&inverse, &state.worldToScreen.master) != 0) return Vector3D{-1.0, -1.0, -1.0};
    Assign(&state.worldToScreenInverse, &inverse);
    state.inverseComputed = 1;
  }
  Vector3D p;
  double w;
  Math_TransformVector4Double(&p, &w, screen, 1.0, &state.worldToScreenInverse.master);
  return Divided(p, w);
}

// ANDs the outcodes of the points. One point inside or on all six planes settles the answer as 0;
// four points beyond the left plane (2) and four beyond the right (1) also leave common at 0,
// since the box may cross the view. With the zeroed planes of an empty draw area the result is 0.
int Graphics_Camera_ClipTestBox8(const Vector3F* points) {
  // The outcode bit of each plane, in plane order.
  static constexpr int kBits[6] = {2, 1, 8, 4, 0x20, 0x10};
  int common = ~0;
  for (int i = 0; i < 8; ++i) {
    const double x = points[i].x, y = points[i].y, z = points[i].z;
    int outside = 0;
    for (int k = 0; k < 6; ++k) {
      const PlaneD& plane = state.frustumPlanes[k];
      if (plane.a * x + plane.b * y + plane.c * z + plane.d < 0.0) outside |= kBits[k];
    }
    if (outside == 0) return 0;
    common &= outside;
  }
  return common != 0 ? 1 : 0;
}

int Graphics_Camera_RefreshDerivedMatrices() {
  if (state.derivedUpToDate) return 0;
  Math_MultiplyMatrixDouble(&state.worldView.master, &state.world.master, &state.view.master);
  Refresh(&state.worldView);
  Matrix4D& combined = state.viewProjectionViewport.master;
  Math_MultiplyMatrixDouble(&combined, &state.view.master, &state.projection.master);
  Math_MultiplyMatrixDouble(&combined, &combined, &state.cameraViewport.master);
  Refresh(&state.viewProjectionViewport);
  Math_MultiplyMatrixDouble(&state.worldToScreen.master, &state.world.master, &combined);
  Refresh(&state.worldToScreen);

  Matrix4D& billboard = state.billboard.master;
  // The transposed 3 x 3 part of the view undoes its rotation; the elements outside it stay 0, so
  // the camera's translation is left out.
  billboard = Matrix4D{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) billboard.m[r][c] = state.view.master.m[c][r];
  }
  Refresh(&state.billboard);

  // Has to come before ComputeFrustum, whose corner calculation would otherwise use the inverse of
  // the previous matrix.
  state.inverseComputed = 0;
  state.derivedUpToDate = 1;
  ComputeFrustum();
  return 0;
}

int Graphics_Camera_ComputeAngles() {
  const auto& v = state.view.master.m;
  if (std::fabs(v[0][2]) < 1e-8 && std::fabs(v[2][2]) < 1e-8) {
    // Straight up or down: the heading is undefined and taken as 0.
    state.horizontalAngle = 0.0;
    double q;
    if (v[1][2] >= 0.0) {
      state.verticalAngle = -kHalfPi;
      q = -v[2][1];
    } else {
      state.verticalAngle = kHalfPi;
      q = v[2][1];
    }
    state.twistAngle = BaseFunc_Atan2D(-v[0][1], q);
    return 0;
  }
  double sine, cosine;
  if (v[1][1] >= 0.0) {
    // A view along +x has v[0][2] = 1 and v[2][2] = 0, a heading of pi/2. Turning back by it
    // leaves a horizontal length of 1, which the vertical angle sets against -v[1][2], so looking
    // up gives a negative angle.
    state.horizontalAngle = BaseFunc_Atan2D(v[0][2], v[2][2]);
    BaseFunc_SinCosD(-state.horizontalAngle, &sine, &cosine);
    state.verticalAngle = BaseFunc_Atan2D(-v[1][2], cosine * v[2][2] - sine * v[0][2]);
  } else {
    // Upside down: the heading is taken from the reversed viewing direction.
    state.horizontalAngle = BaseFunc_Atan2D(-v[0][2], -v[2][2]);
    BaseFunc_SinCosD(-state.horizontalAngle, &sine, &cosine);
    const double y = -(cosine * v[2][2] - sine * v[0][2]);
    state.verticalAngle = v[1][2] <= 0.0 ? BaseFunc_Atan2D(y, -v[1][2]) + kHalfPi
                                         : -BaseFunc_Atan2D(y, v[1][2]) - kHalfPi;
  }
  // Column 0 is the camera's right vector; the heading and then the vertical angle are removed
  // from it, and the tilt that remains is the twist. An identity view gives n = 1 and a twist of
  // 0.
  const double m = cosine * v[2][0] - sine * v[0][0];
  const double n = sine * v[2][0] + cosine * v[0][0];
  double verticalSine, verticalCosine;
  BaseFunc_SinCosD(-state.verticalAngle, &verticalSine, &verticalCosine);
  state.twistAngle = BaseFunc_Atan2D(verticalCosine * v[1][0] - m * verticalSine, n);
  return 0;
}
