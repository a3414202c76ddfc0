#pragma once
// The transforms of 3D drawing: world, view, projection and the viewports,
// the camera they come from, and the matrices and frustum derived from them.
#include "Graphics/Math3D.h"

// A double master and the float copy the back ends receive.
struct CameraMatrix {
  Matrix4D master;
  Matrix4F copy;
};

// The draw-state values the transforms depend on, kept current by the draw
// state; the 2D-mode flag is cleared here when a 3D projection is sent.
struct GraphicsCameraTarget {
  int width, height;    // of the draw screen
  float drawArea[4];    // left, top, right, bottom
  int drawAreaEmpty;
  int mode2D;
};

struct GraphicsCameraState {
  CameraMatrix projection2D;  // identity
  CameraMatrix world;
  CameraMatrix view;
  CameraMatrix projection;
  CameraMatrix cameraViewport;
  CameraMatrix drawAreaViewport;
  CameraMatrix drawAreaViewportInverse;
  Matrix4F textureTransform;
  int textureTransformStage;

  // Derived: world x view, view x projection x camera viewport, world x that,
  // its inverse (on demand) and the billboard rotation.
  CameraMatrix worldView;
  CameraMatrix viewProjectionViewport;
  CameraMatrix worldToScreen;
  CameraMatrix worldToScreenInverse;
  CameraMatrix billboard;

  // What the device already holds.
  int worldApplied;
  int viewApplied;
  int projectionApplied;
  int textureTransformApplied;
  int applied3D;
  int derivedUpToDate;
  int inverseComputed;

  int projectionMode;  // 0 perspective, 1 orthographic, 2 user matrix
  double fieldOfView;  // radians
  double orthoSize;
  double nearZ, farZ;
  double aspectScale;
  Matrix4D userProjection;  // also receives every rebuilt projection

  Vector3D position, target, up;
  int positionSet;
  double horizontalAngle, verticalAngle, twistAngle;
  Matrix4D cameraView;
  double screenCentreX, screenCentreY;
  float screenCentreScale;

  Vector3D frustumCorners[8];
  PlaneD frustumPlanes[6];  // left, right, bottom, top, near, far
};

extern GraphicsCameraTarget Graphics_CameraTarget;
extern GraphicsCameraState Graphics_CameraState;

// Start-up defaults: every matrix identity, perspective, near 10, far 10000.
void Graphics_Camera_Initialize();
// The draw-area viewport for a non-empty area, its inverse, and the
// projection to be sent again.
int Graphics_Camera_SetDrawAreaViewport(int left, int top, int right, int bottom);
// The default camera of a new draw screen: the z = 0 plane shows the screen
// pixel for pixel (y upwards) through a 60-degree perspective.
int Graphics_Camera_ResetDefault2D();
// The matrix a back end sends as its projection: in 2D mode the 2D projection,
// otherwise projection x camera viewport, then x the inverse draw-area viewport.
int Graphics_Camera_GetDeviceProjection(Matrix4F* out);

int Graphics_Camera_SetWorldMatrixD(const Matrix4D* world);
int Graphics_Camera_SetWorldMatrix(const Matrix4F* world);
int Graphics_Camera_ApplyViewMatrixD(const Matrix4D* view);
int Graphics_Camera_SetViewMatrix(const Matrix4F* view);
int Graphics_Camera_SetViewportMatrixD(const Matrix4D* viewport);
int Graphics_Camera_SetProjectionMatrixD(const Matrix4D* projection);
int Graphics_Camera_SetUserProjectionMatrixD(const Matrix4D* projection);
int Graphics_Camera_RebuildProjection();
int Graphics_Camera_LookAt(Vector3F position, Vector3F target, Vector3F up);
int Graphics_Camera_LookAtD(Vector3D position, Vector3D target, Vector3D up);
int Graphics_Camera_SetScreenCentreD(double x, double y);

// For the next draws only: the stored matrices are sent again by Begin3D.
int Graphics_DrawSetting_SetWorldMatrix(const Matrix4F* world);
int Graphics_DrawSetting_SetTextureTransform(int stage, const Matrix4F* matrix, int flag);

Vector3D Graphics_Camera_WorldToScreenD(Vector3D world);
// Screen x, y and depth 0-1 to world; (-1, -1, -1) when world-to-screen has no inverse.
Vector3D Graphics_Camera_ScreenToWorldD(Vector3D screen);
// 1 when all eight points lie outside one and the same frustum plane.
int Graphics_Camera_ClipTestBox8(const Vector3F* points);
int Graphics_Camera_RefreshDerivedMatrices();
int Graphics_Camera_ComputeAngles();
