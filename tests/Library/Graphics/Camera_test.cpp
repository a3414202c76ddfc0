/*
 * Checks the camera's matrices, angles, frustum and coordinate conversions against hand-worked
 * numbers and separately built matrices, and the order of the calls it makes to the back end. The
 * camera state and the draw target are globals, so the fixture rebuilds them before each of its
 * tests as a 640x480 screen with the default camera. An observer turns back-end calls into a list,
 * which stays empty until a test sets GraphicsBackendSelector to 1. Tests that write camera fields
 * directly must then call a function that rebuilds from them. Bitwise comparison serves where a
 * test repeats the same arithmetic in the same order; a tolerance serves where the route differs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Graphics/Camera.h"
#include "Graphics/GraphicsDispatch.h"
#include "Support/RecordingBackend.h"

// What the camera sends, in order, as the Direct3D 9 back end receives it.
namespace {

// One back-end call as the observer saw it. Calls without a matrix keep a zero matrix and zero
// integers; first and second are filled for the texture transform alone.
struct DeviceCall {
  std::string name;
  Matrix4F matrix;
  int first, second;
  Matrix4D storedWorld;  // the camera's world matrix when the call came
};

// Filled in call order by the observer. Tests clear it between steps, so that each expected list
// covers one camera call.
std::vector<DeviceCall> deviceCalls;

// The observer receives its arguments as doubles, pointers included. A double holds whole numbers
// up to 2^53 exactly, so an address below that survives the round trip through uintptr_t.
const Matrix4F* MatrixArgument(double address) {
  return reinterpret_cast<const Matrix4F*>(static_cast<uintptr_t>(address));
}

// Copies each matrix while the call is running, because the pointer is not known to stay valid
// after it returns.
void RecordBackEndCall(const char* routine, const double* arguments, int) {
  // The set and apply entries of a matrix reach the same routine.
  const std::string name = routine;
  // The camera's world matrix is read here, at the moment of the call, which lets a test tell
  // whether a flush came before or after the camera replaced it. The branches below that assign a
  // whole new struct have to hand storedWorld back in, or it would be reset.
  DeviceCall call{"", Matrix4F{}, 0, 0, Graphics_CameraState.world.master};
  if (name == "Graphics_D3D9_FlushVertices") {
    call.name = "Flush";
  } else if (name == "Graphics_D3D9_SetWorldMatrix") {
    call = {"World", *MatrixArgument(arguments[0]), 0, 0, call.storedWorld};
  } else if (name == "Graphics_D3D9_SetViewMatrix") {
    call = {"View", *MatrixArgument(arguments[0]), 0, 0, call.storedWorld};
  } else if (name == "Graphics_D3D9_ApplyProjection") {
    call.name = "ApplyProjection";
  } else if (name == "Graphics_D3D9_SetTextureTransform") {
    // The routine takes the matrix as its second argument, so first holds argument 0 and second
    // holds argument 2.
    call = {"SetTextureTransform", *MatrixArgument(arguments[1]), static_cast<int>(arguments[0]),
            static_cast<int>(arguments[2]), call.storedWorld};
  } else {
    // A routine not listed above is kept under its full name, so an unexpected call breaks the
    // comparison with the expected list instead of vanishing.
    call.name = name;
  }
  deviceCalls.push_back(call);
}

}  // namespace

namespace {

constexpr double kPi = 3.14159265358979323846;
// References to the globals the camera code itself works on: writing a field here changes the
// camera at once, but not the matrices derived from that field.
GraphicsCameraState& camera = Graphics_CameraState;
GraphicsCameraTarget& drawTarget = Graphics_CameraTarget;

// Stricter than ==: 0.0 and -0.0 differ, and a NaN equals another with the same bits. It suits
// matrices, vectors and planes that must come from identical arithmetic, with no rounding
// difference allowed.
template <typename M>
bool SameBits(const M& a, const M& b) {
  return std::memcmp(&a, &b, sizeof(M)) == 0;
}

// A camera matrix is held twice, as a double master and a float copy. The copy must be exactly
// what converting the master gives.
bool CopyMatchesMaster(const CameraMatrix& m) {
  Matrix4F converted;
  Math_ConvertMatrixDoubleToFloat(&converted, &m.master);
  return SameBits(converted, m.copy);
}

// Drops the arguments and keeps the order, so one comparison checks both which calls were made and
// their sequence.
std::vector<std::string> CallNames() {
  std::vector<std::string> names;
  for (const auto& call : deviceCalls) names.push_back(call.name);
  return names;
}

// Vectors are rows multiplied from the left, so the offset sits in the fourth row. For the same
// reason products in these tests read left to right: world, view, projection, viewport.
Matrix4D Translation(double x, double y, double z) {
  Matrix4D m;
  Math_SetIdentityMatrixDouble(&m);
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// A draw screen the way the draw state sets one up: whole-screen draw area,
// then the default camera.
void SelectScreen(int width, int height) {
  // The target's size and area are filled in before the two camera calls, since the default camera
  // is derived from the screen size: 640x480 puts it at x 320, y 240.
  drawTarget.width = width;
  drawTarget.height = height;
  const float area[4] = {0, 0, static_cast<float>(width), static_cast<float>(height)};
  std::memcpy(drawTarget.drawArea, area, sizeof area);
  drawTarget.drawAreaEmpty = 0;
  Graphics_Camera_SetDrawAreaViewport(0, 0, width, height);
  Graphics_Camera_ResetDefault2D();
}

class Camera : public ::testing::Test {
 protected:
  // Starts from a cleared target so that nothing a former test left in the globals shows through.
  // The observer is installed after the screen is selected and the list is cleared last, so a test
  // sees just the calls it causes.
  void SetUp() override {
    drawTarget = GraphicsCameraTarget{};
    Math_SetAspectBaseSize(0, 0);
    Graphics_Camera_Initialize();
    SelectScreen(640, 480);
    Graphics_BackendObserver = RecordBackEndCall;
    deviceCalls.clear();
  }
  // Both are globals that outlive the fixture. Left set, the selector would make the next test's
  // set-up talk to the back end.
  void TearDown() override {
    Graphics_BackendObserver = nullptr;
    GraphicsBackendSelector = 0;
  }
  // As a member it is built before SetUp runs and destroyed after TearDown, so it spans the whole
  // test.
  test_support::RecordingD3D9Backend recording_;
};

// Compares each component on its own with an absolute tolerance; callers scale the tolerance
// themselves where values grow large.
void ExpectNear(Vector3D got, Vector3D want, double tolerance, const std::string& what = "") {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Runs without the fixture, since its SetUp would already have replaced these start-up values with
// those of the 640x480 default camera.
TEST(CameraDefaults, StartUpSetsIdentityMatricesAndThePerspectiveParameters) {
  Graphics_Camera_Initialize();
  for (const CameraMatrix* m : {&camera.projection2D, &camera.world, &camera.view, &camera.projection,
                                &camera.cameraViewport, &camera.drawAreaViewport, &camera.worldToScreen}) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(m->master.m[r][c], r == c ? 1.0 : 0.0);
        EXPECT_EQ(m->copy.m[r][c], r == c ? 1.0f : 0.0f);
      }
    }
  }
  EXPECT_EQ(camera.projectionMode, 0);
  EXPECT_EQ(camera.nearZ, 10.0);
  EXPECT_EQ(camera.farZ, 10000.0);
  EXPECT_EQ(camera.aspectScale, 1.0);
  // This is pi/3 rounded to float and widened again, about 2.9e-8 above the double value
  // 1.0471975511965976. The next line derives the same number, so a field of view computed purely
  // in double would fail both.
  EXPECT_EQ(camera.fieldOfView, 1.0471975803375244);
  EXPECT_EQ(camera.fieldOfView, static_cast<double>(static_cast<float>(kPi / 3)));
  EXPECT_EQ(camera.orthoSize, 1.0);
  EXPECT_EQ(camera.screenCentreScale, 1.0f);
}

TEST_F(Camera, DefaultCameraOf640x480StandsAtTheDistanceThatSpansTheHeight) {
  // Half the height divided by the tangent of half the 60-degree view: 240 / 0.57735 = 415.69. The
  // arithmetic stays in float because the exact comparisons below expect float results widened to
  // double.
  const float d = 240.0f / 0.57735026f;
  EXPECT_NEAR(d, 415.69, 0.005);
  EXPECT_EQ(camera.position.x, 320.0);
  EXPECT_EQ(camera.position.y, 240.0);
  EXPECT_EQ(camera.position.z, -static_cast<double>(d));
  // The target lies one unit in front of the camera, so the default view looks along +z.
  EXPECT_EQ(camera.target.z, static_cast<double>(-d + 1.0f));
  EXPECT_EQ(camera.positionSet, 1);
  // Both depth limits follow the distance: near is a tenth of it, 41.569, and far is the distance
  // plus 20000, 20415.69. In world z that places the planes at about -374 and 20000.
  EXPECT_EQ(camera.nearZ, static_cast<double>(d * 0.1f));
  EXPECT_EQ(camera.farZ, static_cast<double>(d + 20000.0f));
  EXPECT_NEAR(camera.nearZ, 41.569, 0.001);
  EXPECT_NEAR(camera.farZ, 20415.69, 0.005);
  EXPECT_EQ(camera.projectionMode, 0);
  EXPECT_EQ(camera.screenCentreX, 320.0);
  EXPECT_EQ(camera.screenCentreY, 240.0);
  EXPECT_EQ(camera.horizontalAngle, 0.0);
  EXPECT_EQ(camera.verticalAngle, 0.0);
  EXPECT_EQ(camera.twistAngle, 0.0);
  // The rebuilt projection landed in the user slot too.
  EXPECT_TRUE(SameBits(camera.userProjection, camera.projection.master));
  // With row vectors this element copies view depth into w, which makes the later division by w a
  // perspective one.
  EXPECT_EQ(camera.projection.master.m[2][3], 1.0);
}

// A world point and the pixel it must land on.
struct ScreenCase {
  Vector3D world;
  double x, y;
};

// At z = 0 one world unit covers one pixel, so the expected values are plain arithmetic: x is
// unchanged and y becomes 480 - y, as in (100, 380) giving (100, 100). Points off the screen, such
// as (-50, 600), are converted too and not clamped.
TEST_F(Camera, DefaultCameraShowsTheZeroPlanePixelForPixel) {
  // y grows upwards in the world and downwards on the screen.
  const ScreenCase cases[] = {
      {{320, 240, 0}, 320, 240}, {{0, 480, 0}, 0, 0},   {{640, 0, 0}, 640, 480},
      {{100, 380, 0}, 100, 100}, {{-50, 600, 0}, -50, -120}, {{639.5, 0.5, 0}, 639.5, 479.5},
  };
  for (const auto& t : cases) {
    Vector3D screen = Graphics_Camera_WorldToScreenD(t.world);
    EXPECT_NEAR(screen.x, t.x, 1e-3) << t.world.x << "," << t.world.y;
    EXPECT_NEAR(screen.y, t.y, 1e-3) << t.world.x << "," << t.world.y;
  }
  // On the viewing axis the offset to be scaled is zero, so rounding in the distance and field of
  // view cannot move the point. That allows a far tighter tolerance than for the points above.
  Vector3D centre = Graphics_Camera_WorldToScreenD(Vector3D{320, 240, 0});
  EXPECT_NEAR(centre.x, 320, 1e-9);
  EXPECT_NEAR(centre.y, 240, 1e-9);
  // Depth of the zero plane: projected z / w at view distance d.
  const double d = -camera.position.z;
  // With d 415.69, near 41.569 and far 20415.69 this comes to about 0.902: depth is not linear,
  // and most of its 0 to 1 range is used up close to the camera.
  EXPECT_NEAR(centre.z, (d * camera.farZ / (camera.farZ - camera.nearZ) - camera.nearZ * camera.farZ /
                                                                           (camera.farZ - camera.nearZ)) / d,
              1e-12);
}

// An independent model of the default camera: a pinhole at (w/2, h/2, -d)
// looking along +z whose 60-degree vertical view spans the screen height.
TEST_F(Camera, WorldToScreenMatchesAPinholeModelOnOtherScreens) {
  struct {
    int width, height;
  } const screens[] = {{800, 600}, {1280, 720}, {320, 240}, {1000, 1000}};
  // A fixed seed gives the same points on each run, so a failure can be repeated. The lowest
  // depth, -100, stays in front of the camera on the smallest screen too, where d is about 207.8,
  // so z below never reaches zero.
  std::mt19937 generator(5);
  std::uniform_real_distribution<double> coordinate(-500, 1500), depth(-100, 5000);
  for (const auto& s : screens) {
    SelectScreen(s.width, s.height);
    const double cx = s.width / 2.0, cy = s.height / 2.0;
    // Mirrors the camera's float rounding, so the model's eye stands at exactly the same place.
    // The focal length on the next line is worked out in double from the stored field of view
    // instead.
    const double d = static_cast<double>(static_cast<float>(s.height / 2) / 0.57735026f);
    const double focal = (s.height / 2.0) / std::tan(camera.fieldOfView / 2);
    for (int i = 0; i < 50; ++i) {
      Vector3D p{coordinate(generator), coordinate(generator), depth(generator)};
      double z = p.z + d;
      Vector3D screen = Graphics_Camera_WorldToScreenD(p);
      // The tolerance grows with the coordinate, because points near the camera and far from the
      // axis land thousands of pixels away.
      EXPECT_NEAR(screen.x, cx + (p.x - cx) * focal / z, 1e-6 * (1 + std::fabs(screen.x))) << s.width;
      EXPECT_NEAR(screen.y, cy - (p.y - cy) * focal / z, 1e-6 * (1 + std::fabs(screen.y))) << s.width;
    }
  }
}

TEST_F(Camera, ScreenToWorldUndoesWorldToScreen) {
  std::mt19937 generator(6);
  // The eye is at z -415.69 and the near plane at about -374, so a lowest depth of -350 keeps the
  // points beyond the near plane and away from the division by zero at the eye.
  std::uniform_real_distribution<double> coordinate(-1000, 1000), depth(-350, 15000);
  for (int i = 0; i < 200; ++i) {
    Vector3D p{coordinate(generator), coordinate(generator), depth(generator)};
    Vector3D back = Graphics_Camera_ScreenToWorldD(Graphics_Camera_WorldToScreenD(p));
    // Distant points share a narrow band of screen depth, so a rounding error there becomes a
    // larger world error; the tolerance therefore rises with z.
    ExpectNear(back, p, 1e-7 * (std::fabs(p.z) + 1000), std::to_string(i));
  }
  // Depth 0 is the near plane, depth 1 the far plane.
  const double eyeZ = camera.position.z;
  EXPECT_NEAR(Graphics_Camera_ScreenToWorldD(Vector3D{100, 100, 0}).z - eyeZ, camera.nearZ, 1e-8);
  EXPECT_NEAR(Graphics_Camera_ScreenToWorldD(Vector3D{100, 100, 1}).z - eyeZ, camera.farZ, 1e-6);
  EXPECT_EQ(camera.inverseComputed, 1);
}

TEST_F(Camera, DeviceProjectionTakesThe3DSceneAndThe2DPixelsToClipSpace) {
  // 3D: world through view, projection, camera viewport and back through the
  // inverse draw-area viewport.
  Matrix4F projection, full;
  // The device projection does not contain the view, so the test multiplies the view in first to
  // get from world to clip space.
  Graphics_Camera_GetDeviceProjection(&projection);
  Math_MultiplyMatrix(&full, &camera.view.copy, &projection);
  struct {
    Vector3F world;
    float x, y;
  } const scene[] = {{{320, 240, 0}, 0, 0}, {{0, 480, 0}, -1, 1}, {{640, 0, 0}, 1, -1}, {{480, 300, 0}, 0.5f, 0.25f}};
  for (const auto& t : scene) {
    Vector3F clip;
    Math_TransformVector(&clip, t.world, &full);
    // Math_TransformVector returns x, y and z undivided, so w is worked out here from the fourth
    // column. For world (480, 300, 0) the divided result is (160/320, 60/240) = (0.5, 0.25).
    float w = t.world.x * full.m[0][3] + t.world.y * full.m[1][3] + t.world.z * full.m[2][3] + full.m[3][3];
    EXPECT_NEAR(clip.x / w, t.x, 1e-5);
    EXPECT_NEAR(clip.y / w, t.y, 1e-5);
  }
  // 2D: pixels of the draw area straight to clip space.
  drawTarget.mode2D = 1;
  Graphics_Camera_SetDrawAreaViewport(100, 50, 300, 250);
  EXPECT_EQ(drawTarget.mode2D, 0);
  drawTarget.mode2D = 1;
  Graphics_Camera_GetDeviceProjection(&projection);
  struct {
    Vector3F pixel;
    float x, y;
  } const pixels[] = {{{100, 50, 0}, -1, 1}, {{300, 250, 0}, 1, -1}, {{200, 150, 0}, 0, 0}, {{150, 200, 0}, -0.5f, -0.5f}};
  // No division by w here, the 2D matrix gives clip coordinates directly. In an area of x 100 to
  // 300 and y 50 to 250, pixel (150, 200) gives x = 2 * 50/200 - 1 = -0.5 and y = 1 - 2 * 150/200
  // = -0.5.
  for (const auto& t : pixels) {
    Vector3F clip;
    Math_TransformVector(&clip, t.pixel, &projection);
    EXPECT_FLOAT_EQ(clip.x, t.x);
    EXPECT_FLOAT_EQ(clip.y, t.y);
  }
}

TEST_F(Camera, DerivedMatricesAreTheProductsAndTheTransposedViewRotation) {
  // A tilted view and a scaled, shifted world matrix make a swapped factor or a missing transpose
  // visible; with simpler matrices such mistakes could cancel out.
  Graphics_Camera_LookAtD(Vector3D{10, 20, -30}, Vector3D{0, 5, 40}, Vector3D{0.2, 1, 0});
  Matrix4D world = Translation(3, -4, 5);
  world.m[0][0] = 2;
  Graphics_Camera_SetWorldMatrixD(&world);
  Matrix4D worldView, combined, worldToScreen;
  Math_MultiplyMatrixDouble(&worldView, &camera.world.master, &camera.view.master);
  Math_MultiplyMatrixDouble(&combined, &camera.view.master, &camera.projection.master);
  // The grouping matters: floating-point products are not associative, so the bits match only if
  // view, projection and viewport are multiplied in this order and the world matrix is put in
  // front last.
  Math_MultiplyMatrixDouble(&combined, &combined, &camera.cameraViewport.master);
  Math_MultiplyMatrixDouble(&worldToScreen, &camera.world.master, &combined);
  EXPECT_TRUE(SameBits(camera.worldView.master, worldView));
  EXPECT_TRUE(SameBits(camera.viewProjectionViewport.master, combined));
  EXPECT_TRUE(SameBits(camera.worldToScreen.master, worldToScreen));
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // For a pure rotation the transpose is the inverse, so the billboard matrix turns the view's
      // rotation back. The fourth row and column are zero, element [3][3] included, so this is not
      // a complete transform by itself.
      double want = r < 3 && c < 3 ? camera.view.master.m[c][r] : 0.0;
      EXPECT_EQ(camera.billboard.master.m[r][c], want) << r << "," << c;
    }
  }
  for (const CameraMatrix* m : {&camera.world, &camera.view, &camera.projection, &camera.cameraViewport,
                                &camera.worldView, &camera.viewProjectionViewport, &camera.worldToScreen,
                                &camera.worldToScreenInverse, &camera.billboard, &camera.drawAreaViewport,
                                &camera.drawAreaViewportInverse}) {
    EXPECT_TRUE(CopyMatchesMaster(*m));
  }
  EXPECT_EQ(camera.derivedUpToDate, 1);
}

// A double setter stores its input exactly as master and rounds the copy. A float setter keeps the
// given floats as the copy and widens them into the master, so 0.1 arrives there as the double
// value of 0.1f.
TEST_F(Camera, FloatAndDoubleSettersKeepTheGivenPrecisionAsMaster) {
  Matrix4D precise = Translation(0.1, 1.0 / 3, 1e-9);
  Graphics_Camera_SetWorldMatrixD(&precise);
  EXPECT_TRUE(SameBits(camera.world.master, precise));
  EXPECT_EQ(camera.world.copy.m[3][1], static_cast<float>(1.0 / 3));

  Matrix4F given;
  Math_ConvertMatrixDoubleToFloat(&given, &precise);
  Graphics_Camera_SetViewMatrix(&given);
  EXPECT_TRUE(SameBits(camera.view.copy, given));
  EXPECT_EQ(camera.view.master.m[3][0], static_cast<double>(0.1f));
  Graphics_Camera_ApplyViewMatrixD(&precise);
  EXPECT_TRUE(SameBits(camera.view.master, precise));
  Graphics_Camera_SetWorldMatrix(&given);
  EXPECT_TRUE(SameBits(camera.world.copy, given));
}

// The part of the up vector along the viewing direction is removed and the rest scaled to length
// 1. Looking along +z, up (0, 1, 1) loses its z and becomes (0, 1, 0); looking along (0, 10, 10),
// up (0, 1, 0) leaves (0, 0.5, -0.5), which scales to (0, 0.707, -0.707).
TEST_F(Camera, LookAtStoresTheUpVectorMadePerpendicularAndNormalised) {
  struct {
    Vector3D position, target, up, storedUp;
  } const cases[] = {
      {{0, 0, 0}, {0, 0, 10}, {0, 1, 1}, {0, 1, 0}},
      {{0, 0, 0}, {0, 0, 10}, {0, 5, 0}, {0, 1, 0}},
      {{0, 0, 0}, {0, 0, 10}, {1, 1, 0}, {1 / std::sqrt(2.0), 1 / std::sqrt(2.0), 0}},
      {{1, 1, 1}, {1, 11, 1}, {0, 1, 3}, {0, 0, 1}},
      {{0, 0, 0}, {3, 0, 4}, {0, 2, 0}, {0, 1, 0}},
      {{0, 0, 0}, {0, 10, 10}, {0, 1, 0}, {0, 1 / std::sqrt(2.0), -1 / std::sqrt(2.0)}},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(Graphics_Camera_LookAtD(t.position, t.target, t.up), 0);
    ExpectNear(camera.up, t.storedUp, 1e-15);
    EXPECT_TRUE(SameBits(camera.position, t.position));
    EXPECT_TRUE(SameBits(camera.target, t.target));
    Matrix4D view;
    // The expected view is built from the stored up vector, not the given one, so equal bits tie
    // the stored vector to the matrix in use.
    Math_LookAtMatrixDouble(&view, t.position, t.target, camera.up);
    EXPECT_TRUE(SameBits(camera.view.master, view));
    EXPECT_TRUE(SameBits(camera.cameraView, view));
  }
  // The float form converts and gives the same camera.
  Graphics_Camera_LookAt(Vector3F{1.5f, 2, 3}, Vector3F{4, 5, 6.25f}, Vector3F{0, 1, 0});
  // The values chosen, such as 1.5 and 6.25, are exact in float, so both forms start from equal
  // numbers and may be compared bit by bit.
  Matrix4D fromFloat = camera.view.master;
  Graphics_Camera_LookAtD(Vector3D{1.5, 2, 3}, Vector3D{4, 5, 6.25}, Vector3D{0, 1, 0});
  EXPECT_TRUE(SameBits(camera.view.master, fromFloat));
}

// The direction is relative to the camera position, and the angles are in radians.
struct AngleCase {
  Vector3D direction, up;
  double horizontal, vertical, twist;
};

// Fixes the signs: heading is positive towards +x, pitch is positive looking down, and twist is
// positive when the up vector leans towards -x. At the ends of the range the sign matters as well:
// looking along -z gives +pi, while looking straight up with up along +z gives a twist of -pi.
TEST_F(Camera, AnglesOfSimpleCameras) {
  const double h = kPi / 2, q = kPi / 4;
  const AngleCase cases[] = {
      {{0, 0, 1}, {0, 1, 0}, 0, 0, 0},
      {{1, 0, 0}, {0, 1, 0}, h, 0, 0},
      {{-1, 0, 0}, {0, 1, 0}, -h, 0, 0},
      {{0, 0, -1}, {0, 1, 0}, kPi, 0, 0},
      {{0, -1, 1}, {0, 1, 0}, 0, q, 0},
      {{0, 1, 1}, {0, 1, 0}, 0, -q, 0},
      {{1, 0, 1}, {0, 1, 0}, q, 0, 0},
      {{0, 0, 1}, {1, 1, 0}, 0, 0, -q},
      {{0, 0, 1}, {-1, 1, 0}, 0, 0, q},
      // Straight down and straight up: the heading is 0.
      {{0, -1, 0}, {0, 0, 1}, 0, h, 0},
      {{0, -1, 0}, {1, 0, 0}, 0, h, -h},
      {{0, 1, 0}, {0, 0, -1}, 0, -h, 0},
      {{0, 1, 0}, {0, 0, 1}, 0, -h, -kPi},
  };
  for (const auto& t : cases) {
    // The camera stands away from the origin, so a position that slipped into the angle
    // calculation would show.
    Graphics_Camera_LookAtD(Vector3D{5, 6, 7}, Vector3D{5 + t.direction.x, 6 + t.direction.y, 7 + t.direction.z},
                            t.up);
    const std::string what = std::to_string(t.direction.x) + "," + std::to_string(t.direction.y) + "," +
                             std::to_string(t.direction.z) + " up " + std::to_string(t.up.x);
    EXPECT_NEAR(camera.horizontalAngle, t.horizontal, 1e-12) << what;
    EXPECT_NEAR(camera.verticalAngle, t.vertical, 1e-12) << what;
    EXPECT_NEAR(camera.twistAngle, t.twist, 1e-12) << what;
  }
}

// The camera frame that angles describe: heading about y from +z towards +x,
// pitch downwards, then twist about the viewing direction.
void FrameFromAngles(double h, double v, double t, Vector3D* forward, Vector3D* up) {
  *forward = Vector3D{std::sin(h) * std::cos(v), -std::sin(v), std::cos(h) * std::cos(v)};
  // The camera's right before any twist. It has no y part, because heading alone turns it about
  // the vertical.
  const Vector3D right{std::cos(h), 0, -std::sin(h)};
  // The up vector before twist, tilted by the pitch: (0, 1, 0) at pitch 0, and (0, 0, 1) when
  // looking straight down with heading 0. A positive twist then swings it away from right.
  const Vector3D level{std::sin(h) * std::sin(v), std::cos(v), std::cos(h) * std::sin(v)};
  *up = Vector3D{level.x * std::cos(t) - right.x * std::sin(t), level.y * std::cos(t) - right.y * std::sin(t),
                 level.z * std::cos(t) - right.z * std::sin(t)};
}

TEST_F(Camera, AnglesDescribeTheCameraFrameEvenUpsideDown) {
  std::mt19937 generator(8);
  // Pitch stops at 1.5, short of pi/2, because straight up or down heading and twist turn about
  // the same axis and cannot be told apart.
  std::uniform_real_distribution<double> heading(-3.1, 3.1), pitch(-1.5, 1.5), twist(-3.1, 3.1);
  int upsideDown = 0;
  for (int i = 0; i < 300; ++i) {
    const double h = heading(generator), v = pitch(generator), t = twist(generator);
    Vector3D forward, up;
    FrameFromAngles(h, v, t, &forward, &up);
    Graphics_Camera_LookAtD(Vector3D{0, 0, 0}, forward, up);
    // This element is the y part of the camera's up vector, which equals cos(pitch) * cos(twist);
    // it is negative once the twist passes a quarter turn.
    if (camera.view.master.m[1][1] < 0) ++upsideDown;
    // The original angles are compared just for twists within a quarter turn, less a small margin.
    // Beyond that another set of angles can describe the same frame, so the frame rebuilt below is
    // what has to agree.
    if (std::fabs(t) < kPi / 2 - 0.05) {
      EXPECT_NEAR(camera.horizontalAngle, h, 1e-9) << i;
      EXPECT_NEAR(camera.verticalAngle, v, 1e-9) << i;
      EXPECT_NEAR(camera.twistAngle, t, 1e-9) << i;
    }
    Vector3D forwardBack, upBack;
    FrameFromAngles(camera.horizontalAngle, camera.verticalAngle, camera.twistAngle, &forwardBack, &upBack);
    ExpectNear(forwardBack, forward, 1e-9, std::to_string(i));
    ExpectNear(upBack, up, 1e-9, std::to_string(i));
  }
  // Guards the test itself: twists up to 3.1 either way pass a quarter turn about half the time,
  // so some 150 of the 300 cases are expected here.
  EXPECT_GT(upsideDown, 50);
}

TEST_F(Camera, ComputeAnglesOfAViewMatrixLookingStraightDown) {
  // The view's columns hold the camera's axes: right (1, 0, 0), up (0, 0, 1) and forward (0, -1,
  // 0). Writing them directly gives exact zeros, so the vertical case is met without the rounding
  // a look-at call could bring.
  Matrix4D view{};
  view.m[0][0] = 1;
  view.m[2][1] = 1;
  view.m[1][2] = -1;
  view.m[3][3] = 1;
  Graphics_Camera_ApplyViewMatrixD(&view);
  Graphics_Camera_ComputeAngles();
  EXPECT_EQ(camera.horizontalAngle, 0.0);
  EXPECT_EQ(camera.verticalAngle, kPi / 2);
  view.m[1][2] = 1;
  view.m[2][1] = -1;
  Graphics_Camera_ApplyViewMatrixD(&view);
  Graphics_Camera_ComputeAngles();
  EXPECT_EQ(camera.horizontalAngle, 0.0);
  EXPECT_EQ(camera.verticalAngle, -kPi / 2);
}

TEST_F(Camera, FrustumCornersAreTheDrawAreaAtBothDepthsAndThePlanesFaceInwards) {
  // The bits of the index give the corner: bit 0 picks right, bit 1 the lower screen edge, bit 2
  // the far depth. The face table below relies on this numbering.
  const double corners[8][3] = {{0, 0, 0},   {640, 0, 0},   {0, 480, 0},   {640, 480, 0},
                                {0, 0, 1},   {640, 0, 1},   {0, 480, 1},   {640, 480, 1}};
  for (int i = 0; i < 8; ++i) {
    Vector3D screen = Graphics_Camera_WorldToScreenD(camera.frustumCorners[i]);
    ExpectNear(screen, Vector3D{corners[i][0], corners[i][1], corners[i][2]}, 1e-6, std::to_string(i));
  }
  // Each plane is unit length and holds the four corners of its face.
  const int faces[6][4] = {{0, 2, 4, 6}, {1, 3, 5, 7}, {2, 3, 6, 7}, {0, 1, 4, 5}, {0, 1, 2, 3}, {4, 5, 6, 7}};
  const Vector3D inside{320, 240, 0};
  for (int k = 0; k < 6; ++k) {
    const PlaneD& p = camera.frustumPlanes[k];
    EXPECT_NEAR(p.a * p.a + p.b * p.b + p.c * p.c, 1.0, 1e-12) << k;
    for (int corner : faces[k]) {
      const Vector3D& c = camera.frustumCorners[corner];
      EXPECT_NEAR(p.a * c.x + p.b * c.y + p.c * c.z + p.d, 0.0, 1e-6 * (1 + std::fabs(c.z))) << k << " " << corner;
    }
    // A positive signed distance means the inner side, which is the convention the box clip test
    // depends on.
    EXPECT_GT(p.a * inside.x + p.b * inside.y + p.c * inside.z + p.d, 0.0) << k;
  }
}

// Eight corners of an axis-aligned box.
std::vector<Vector3F> Box(Vector3F low, Vector3F high) {
  std::vector<Vector3F> points;
  // Bit 0 picks x, bit 1 y and bit 2 z. The clip tests below use this numbering to move single
  // corners or one half of a box.
  for (int i = 0; i < 8; ++i) {
    points.push_back(Vector3F{i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z});
  }
  return points;
}

// The description is printed when a case fails; result is the expected return value, 1 for a box
// that can be skipped.
struct BoxCase {
  const char* what;
  std::vector<Vector3F> points;
  int result;
};

// The test is conservative. 1 means one plane has all eight points on its outer side; 0 means not
// ruled out, even if no point is visible, as in the last two cases.
TEST_F(Camera, ClipTestBox8IsOneOnlyWhenAllPointsAreOutsideTheSamePlane) {
  // The default camera sees x 0-640 and y 0-480 at z = 0, from near z -374 to far z 20000.
  std::vector<Vector3F> oneInside = Box({-100, -100, -10}, {-50, -50, 10});
  oneInside[5] = Vector3F{320, 240, 0};
  std::vector<Vector3F> leftAndRight = Box({-100, 200, -10}, {-50, 280, 10});
  // Corners 4 to 7 are the half at z = 10. Moving them by 800 puts them at x 700 to 750, past the
  // right edge, while the other half stays past the left edge.
  for (int i = 4; i < 8; ++i) leftAndRight[i].x += 800;
  std::vector<Vector3F> aroundACorner;  // left of the left or above the top, never both
  for (int i = 0; i < 4; ++i) aroundACorner.push_back(Vector3F{-20, 100.0f + i, 0});
  for (int i = 0; i < 4; ++i) aroundACorner.push_back(Vector3F{100.0f + i, 500, 0});
  const BoxCase cases[] = {
      {"inside", Box({300, 220, -10}, {340, 260, 10}), 0},
      {"spanning the view", Box({-1000, -1000, -10}, {2000, 2000, 10}), 0},
      {"left", Box({-100, 200, -10}, {-50, 280, 10}), 1},
      {"right", Box({650, 200, -10}, {700, 280, 10}), 1},
      {"below (small world y)", Box({300, -80, -10}, {340, -20, 10}), 1},
      {"above (large world y)", Box({300, 500, -10}, {340, 560, 10}), 1},
      {"before the near plane", Box({300, 220, -400}, {340, 260, -390}), 1},
      {"behind the camera", Box({300, 220, -2000}, {340, 260, -1000}), 1},
      {"beyond the far plane", Box({300, 220, 20100}, {340, 260, 20200}), 1},
      {"straddling the near plane", Box({300, 220, -400}, {340, 260, -300}), 0},
      {"one corner inside", oneInside, 0},
      {"left and right", leftAndRight, 0},
      {"left or top", aroundACorner, 0},
  };
  for (const auto& t : cases) EXPECT_EQ(Graphics_Camera_ClipTestBox8(t.points.data()), t.result) << t.what;
}

TEST_F(Camera, EmptyDrawAreaGivesAZeroFrustumThatHidesNothing) {
  drawTarget.drawAreaEmpty = 1;
  Matrix4D world = Translation(1, 2, 3);
  // Setting a matrix is what makes the camera derive its frustum again; raising the flag alone
  // would leave the old planes in place.
  Graphics_Camera_SetWorldMatrixD(&world);
  for (const auto& corner : camera.frustumCorners) EXPECT_TRUE(SameBits(corner, Vector3D{}));
  for (const auto& plane : camera.frustumPlanes) EXPECT_TRUE(SameBits(plane, PlaneD{}));
  EXPECT_EQ(camera.inverseComputed, 0);  // only computed on demand
  auto farAway = Box({-1e6f, -1e6f, -1e6f}, {-1e5f, -1e5f, -1e5f});
  // Zero planes give distance 0 for any point, which does not count as outside, so even a box a
  // million units away is kept.
  EXPECT_EQ(Graphics_Camera_ClipTestBox8(farAway.data()), 0);
  // The result is not looked at; the call is made because it needs the inverse and so has it
  // computed.
  Graphics_Camera_ScreenToWorldD(Vector3D{1, 1, 0});
  EXPECT_EQ(camera.inverseComputed, 1);
}

TEST_F(Camera, SingularWorldToScreenGivesMinusOnesAndRecovers) {
  Matrix4D flat = Translation(0, 0, 0);
  flat.m[2][2] = 0;  // squashes z: no inverse
  Graphics_Camera_SetWorldMatrixD(&flat);
  EXPECT_EQ(camera.inverseComputed, 0);
  // Without an inverse the conversion returns (-1, -1, -1) as its failure value, which can also be
  // an ordinary world position. The flag stays 0.
  Vector3D world = Graphics_Camera_ScreenToWorldD(Vector3D{320, 240, 0.5});
  EXPECT_TRUE(SameBits(world, Vector3D{-1, -1, -1}));
  EXPECT_EQ(camera.inverseComputed, 0);
  // The frustum is built from eight (-1, -1, -1) corners: zero normals.
  for (const auto& corner : camera.frustumCorners) EXPECT_TRUE(SameBits(corner, Vector3D{-1, -1, -1}));
  for (const auto& plane : camera.frustumPlanes) EXPECT_TRUE(SameBits(plane, PlaneD{-1, -1, -1, -1}));

  Matrix4D identity = Translation(0, 0, 0);
  // An invertible matrix is enough to recover: the failed attempt leaves nothing behind that
  // blocks the next conversion.
  Graphics_Camera_SetWorldMatrixD(&identity);
  ExpectNear(Graphics_Camera_ScreenToWorldD(Graphics_Camera_WorldToScreenD(Vector3D{10, 20, 30})),
             Vector3D{10, 20, 30}, 1e-9);
}

TEST_F(Camera, ProjectionRebuildFollowsTheModeAndTheTargetAspect) {
  Matrix4D want;
  // Perspective with an aspect scale.
  camera.aspectScale = 2.0;
  Graphics_Camera_RebuildProjection();
  Math_PerspectiveFovMatrixDouble(&want, camera.fieldOfView, camera.nearZ, camera.farZ, 480.0 / 640.0 * 2.0);
  EXPECT_TRUE(SameBits(camera.projection.master, want));
  // Orthographic.
  camera.projectionMode = 1;
  camera.orthoSize = 480;
  Graphics_Camera_RebuildProjection();
  Math_OrthoMatrixDouble(&want, 480, camera.nearZ, camera.farZ, 1.5);
  EXPECT_TRUE(SameBits(camera.projection.master, want));
  // A rebuilt projection overwrites the user slot as well, so a user matrix set earlier does not
  // survive a successful rebuild.
  EXPECT_TRUE(SameBits(camera.userProjection, want));
  // A user matrix.
  Matrix4D user = Translation(1, 2, 3);
  user.m[0][1] = 0.5;
  Graphics_Camera_SetUserProjectionMatrixD(&user);
  EXPECT_EQ(camera.projectionMode, 2);
  EXPECT_TRUE(SameBits(camera.projection.master, user));
  EXPECT_TRUE(CopyMatchesMaster(camera.projection));
  // A perspective the builder refuses keeps the user slot, which is applied again.
  camera.projectionMode = 0;
  // Equal near and far planes leave no depth range to map, so no perspective matrix can be built
  // from them.
  camera.nearZ = camera.farZ = 100;
  Graphics_Camera_RebuildProjection();
  EXPECT_TRUE(SameBits(camera.projection.master, user));
}

TEST_F(Camera, ScreenCentreMovesWhereTheSceneLands) {
  Graphics_Camera_SetScreenCentreD(100, 50);
  // The viewport scales by half the screen, 320 and 240, with y negated because the screen counts
  // downwards; its fourth row holds the centre. Moving the centre shifts the picture without
  // changing its size.
  EXPECT_EQ(camera.cameraViewport.master.m[0][0], 320.0);
  EXPECT_EQ(camera.cameraViewport.master.m[1][1], -240.0);
  EXPECT_EQ(camera.cameraViewport.master.m[3][0], 100.0);
  EXPECT_EQ(camera.cameraViewport.master.m[3][1], 50.0);
  Vector3D screen = Graphics_Camera_WorldToScreenD(Vector3D{320, 240, 0});
  EXPECT_NEAR(screen.x, 100, 1e-9);
  EXPECT_NEAR(screen.y, 50, 1e-9);
  // The scale is written directly and taken up by the following call. It halves the factors to 160
  // and -120, so world (0, 480, 0), the top left of the view, lands at 320 - 160 = 160 and 240 -
  // 120 = 120.
  camera.screenCentreScale = 0.5f;
  Graphics_Camera_SetScreenCentreD(320, 240);
  EXPECT_EQ(camera.cameraViewport.master.m[0][0], 160.0);
  EXPECT_EQ(camera.cameraViewport.master.m[1][1], -120.0);
  screen = Graphics_Camera_WorldToScreenD(Vector3D{0, 480, 0});
  EXPECT_NEAR(screen.x, 160, 1e-3);
  EXPECT_NEAR(screen.y, 120, 1e-3);
}

// The selector is 0 here, so the setters update the camera's own state and send nothing. The
// applied flags stay 0, as the device has not received the matrices.
TEST_F(Camera, WithoutAHardwareBackEndNothingReachesTheDevice) {
  Matrix4D world = Translation(1, 2, 3);
  Graphics_Camera_SetWorldMatrixD(&world);
  Graphics_Camera_ApplyViewMatrixD(&world);
  Graphics_Camera_SetProjectionMatrixD(&world);
  Graphics_Camera_SetViewportMatrixD(&world);
  Matrix4F f;
  Math_SetIdentityMatrix(&f);
  Graphics_DrawSetting_SetWorldMatrix(&f);
  Graphics_DrawSetting_SetTextureTransform(0, &f, -1);
  EXPECT_EQ(CallNames(), std::vector<std::string>{});
  EXPECT_EQ(camera.worldApplied, 0);
  EXPECT_EQ(camera.viewApplied, 0);
  EXPECT_EQ(camera.projectionApplied, 0);
}

TEST_F(Camera, HardwareBackEndReceivesEachMatrixAfterTheBatchIsDrawn) {
  GraphicsBackendSelector = 1;
  // Taken before the change, so the flush can be shown to run while the old world matrix is still
  // stored. Vertices already queued belong to that matrix and would otherwise be drawn with the
  // new one.
  const Matrix4D before = camera.world.master;
  Matrix4D world = Translation(1, 2, 3);
  Graphics_Camera_SetWorldMatrixD(&world);
  ASSERT_EQ(CallNames(), (std::vector<std::string>{"Flush", "World"}));
  EXPECT_TRUE(SameBits(deviceCalls[0].storedWorld, before));  // flushed under the old matrix
  EXPECT_TRUE(SameBits(deviceCalls[1].matrix, camera.world.copy));
  EXPECT_EQ(camera.worldApplied, 1);

  deviceCalls.clear();
  Graphics_Camera_LookAtD(Vector3D{0, 0, -5}, Vector3D{0, 0, 0}, Vector3D{0, 1, 0});
  ASSERT_EQ(CallNames(), (std::vector<std::string>{"Flush", "View"}));
  EXPECT_TRUE(SameBits(deviceCalls[1].matrix, camera.view.copy));
  EXPECT_EQ(camera.viewApplied, 1);

  deviceCalls.clear();
  drawTarget.mode2D = 1;
  Graphics_Camera_RebuildProjection();
  // The list is compared in full, so an extra or missing flush fails too. The apply call is
  // recorded by name alone; the rebuild also leaves 2D mode.
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"Flush", "Flush", "ApplyProjection"}));
  EXPECT_EQ(drawTarget.mode2D, 0);
  EXPECT_EQ(camera.projectionApplied, 1);

  deviceCalls.clear();
  Graphics_Camera_SetScreenCentreD(10, 20);
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"Flush", "ApplyProjection"}));

  // Draw-area changes make the next draw send the projection again.
  camera.applied3D = 1;
  Graphics_Camera_SetDrawAreaViewport(0, 0, 320, 240);
  EXPECT_EQ(camera.projectionApplied, 0);
  EXPECT_EQ(camera.applied3D, 0);
}

TEST_F(Camera, TemporaryWorldAndTextureTransformAreSentButNotStored) {
  GraphicsBackendSelector = 1;
  // The three flags are raised first, so the checks show which ones each call clears and which it
  // leaves alone.
  camera.worldApplied = camera.textureTransformApplied = camera.applied3D = 1;
  const Matrix4D stored = camera.world.master;
  Matrix4F temporary;
  Math_SetIdentityMatrix(&temporary);
  temporary.m[3][0] = 99;
  Graphics_DrawSetting_SetWorldMatrix(&temporary);
  ASSERT_EQ(CallNames(), (std::vector<std::string>{"World"}));
  EXPECT_TRUE(SameBits(deviceCalls[0].matrix, temporary));
  EXPECT_TRUE(SameBits(camera.world.master, stored));
  // The device now holds a matrix other than the stored one. Clearing the flag records that the
  // camera's own world matrix is no longer applied.
  EXPECT_EQ(camera.worldApplied, 0);
  EXPECT_EQ(camera.applied3D, 0);
  EXPECT_EQ(camera.textureTransformApplied, 1);

  deviceCalls.clear();
  // The previous call cleared this flag, so it is raised again to show that the texture transform
  // clears it as well.
  camera.applied3D = 1;
  Graphics_DrawSetting_SetTextureTransform(3, &temporary, -1);
  ASSERT_EQ(CallNames(), (std::vector<std::string>{"SetTextureTransform"}));
  EXPECT_EQ(deviceCalls[0].first, -1);  // the flag, passed on unchanged
  EXPECT_EQ(deviceCalls[0].second, 3);  // the stage
  EXPECT_TRUE(SameBits(deviceCalls[0].matrix, temporary));
  EXPECT_EQ(camera.textureTransformApplied, 0);
  EXPECT_EQ(camera.applied3D, 0);
}

}  // namespace
