/*
 * Builds view, projection and viewport matrices and applies them to vectors. The templates at the
 * top hold the 4 x 4 arithmetic once for float and double, and the exported functions are thin
 * wrappers that choose the type. Points are rows multiplied from the left, so transforms chain
 * left to right: p x view x projection x viewport. The one piece of shared state is the aspect
 * base size, which the two projection builders read when given a negative aspect.
 */
#include "Graphics/Math3D.h"

#include <cmath>
#include <type_traits>

#include "Core/BaseFunc.h"

namespace {

// Screen size that gives projections their default aspect; 0 until set.
int aspectBaseWidth = 0;
// Set together by Math_SetAspectBaseSize and read when a projection is built, so a later change
// leaves existing matrices as they were.
int aspectBaseHeight = 0;

// Height over width, so 640 x 480 gives 0.75, the same as the fallback. Either side being 0
// selects the fallback, which also keeps the division away from a zero width.
double DefaultAspect() {
  if (aspectBaseWidth != 0 && aspectBaseHeight != 0) {
    return static_cast<double>(aspectBaseHeight) / static_cast<double>(aspectBaseWidth);
  }
  return 0.75;
}

// decltype of an array element is a reference such as float&, so the reference is stripped to get
// a type that can be cast to.
template <typename M>
using Element = std::remove_reference_t<decltype(M::m[0][0])>;

template <typename To, typename From>
void Convert(To* out, const From* in) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out->m[r][c] = static_cast<Element<To>>(in->m[r][c]);
  }
}

template <typename M>
void SetIdentity(M* out) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out->m[r][c] = r == c ? 1 : 0;
  }
}

template <typename M>
void SetZero(M* out) {
  for (auto& row : out->m) {
    for (auto& element : row) element = 0;
  }
}

template <typename M>
void Multiply(M* out, const M* a, const M* b) {
  if (!out) return;
  // Gathered in a local, since out may be a or b and writing there directly would change elements
  // still to be read.
  M product;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      product.m[r][c] = a->m[r][0] * b->m[0][c] + a->m[r][1] * b->m[1][c] +
                        a->m[r][2] * b->m[2][c] + a->m[r][3] * b->m[3][c];
    }
  }
  *out = product;
}

// Determinant of the 3 x 3 minor that leaves out row `row` and column `column`.
template <typename T>
T Minor(const T (&m)[4][4], int row, int column) {
  int r[3], c[3];
  // Collects the three kept indices in rising order: leaving out row 1 gives r = {0, 2, 3}.
  for (int i = 0, n = 0; i < 4; ++i) {
    if (i != row) r[n++] = i;
  }
  for (int i = 0, n = 0; i < 4; ++i) {
    if (i != column) c[n++] = i;
  }
  // Expansion along the first kept row, with signs +, -, +.
  return m[r[0]][c[0]] * (m[r[1]][c[1]] * m[r[2]][c[2]] - m[r[1]][c[2]] * m[r[2]][c[1]]) -
         m[r[0]][c[1]] * (m[r[1]][c[0]] * m[r[2]][c[2]] - m[r[1]][c[2]] * m[r[2]][c[0]]) +
         m[r[0]][c[2]] * (m[r[1]][c[0]] * m[r[2]][c[1]] - m[r[1]][c[1]] * m[r[2]][c[0]]);
}

template <typename M>
int Inverse(M* out, const M* in) {
  using T = Element<M>;
  T cofactor[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      T minor = Minor(in->m, r, c);
      // The signs alternate like a chessboard: (0, 0) keeps its sign, (0, 1) is negated.
      cofactor[r][c] = (r + c) % 2 ? -minor : minor;
    }
  }
  T determinant = in->m[0][0] * cofactor[0][0] + in->m[0][1] * cofactor[0][1] +
                  in->m[0][2] * cofactor[0][2] + in->m[0][3] * cofactor[0][3];
  // An absolute bound, so scale counts: a uniform scale of 0.01 has determinant 1e-6 and is
  // inverted, while 0.001 gives 1e-9 and is refused.
  const T bound = static_cast<T>(1e-7);
  if (-bound < determinant && determinant < bound) return -1;
  for (int r = 0; r < 4; ++r) {
    // The swapped indices transpose the cofactors, as the inverse needs. Everything read from in
    // is already in locals, so out may be in.
    for (int c = 0; c < 4; ++c) out->m[r][c] = cofactor[c][r] / determinant;
  }
  return 0;
}

// (x, y, z, w) x M, all four components.
template <typename T, typename M>
void TransformRow(T (&out)[4], T x, T y, T z, T w, const M* matrix) {
  const auto& m = matrix->m;
  for (int c = 0; c < 4; ++c) out[c] = x * m[0][c] + y * m[1][c] + z * m[2][c] + w * m[3][c];
}

double Dot(Vector3D a, Vector3D b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

int Math_ConvertMatrixDoubleToFloat(Matrix4F* out, const Matrix4D* in) {
  Convert(out, in);
  return 0;
}

int Math_ConvertMatrixFloatToDouble(Matrix4D* out, const Matrix4F* in) {
  Convert(out, in);
  return 0;
}

int Math_SetIdentityMatrix(Matrix4F* out) {
  SetIdentity(out);
  return 0;
}

int Math_SetIdentityMatrixDouble(Matrix4D* out) {
  SetIdentity(out);
  return 0;
}

int Math_MultiplyMatrix(Matrix4F* out, const Matrix4F* a, const Matrix4F* b) {
  Multiply(out, a, b);
  return 0;
}

int Math_MultiplyMatrixDouble(Matrix4D* out, const Matrix4D* a, const Matrix4D* b) {
  Multiply(out, a, b);
  return 0;
}

int Math_TransposeMatrix(Matrix4F* out, const Matrix4F* in) {
  // The local lets out and in be the same matrix.
  Matrix4F transposed;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) transposed.m[r][c] = in->m[c][r];
  }
  *out = transposed;
  return 0;
}

int Math_InverseMatrix(Matrix4F* out, const Matrix4F* in) { return Inverse(out, in); }

int Math_InverseMatrixDouble(Matrix4D* out, const Matrix4D* in) { return Inverse(out, in); }

// Takes z along the line of sight, x across it and y from those two. With the eye at the origin,
// target (0, 0, 5) and up (0, 1, 0), x comes from (5, 0, 0), y from (0, 5, 0), and the result is
// the identity.
int Math_LookAtMatrixDouble(Matrix4D* out, Vector3D eye, Vector3D target, Vector3D up) {
  Vector3D direction, x, y, z;
  Math_VectorSubDouble(&direction, target, eye);
  Math_VectorNormalizeDouble(&z, direction);
  // The unnormalized direction serves here because both cross products are normalized afterwards.
  // x must come first, as y is built from it.
  Math_VectorCrossDouble(&x, up, direction);
  Math_VectorNormalizeDouble(&x, x);
  Math_VectorCrossDouble(&y, direction, x);
  Math_VectorNormalizeDouble(&y, y);
  const Vector3D axes[3] = {x, y, z};
  // Each axis fills a column, so a row vector times the matrix yields its dot product with that
  // axis. Row 3 subtracts the eye's own projection, which puts the eye at the origin.
  for (int c = 0; c < 3; ++c) {
    out->m[0][c] = axes[c].x;
    out->m[1][c] = axes[c].y;
    out->m[2][c] = axes[c].z;
    out->m[3][c] = -Dot(axes[c], eye);
  }
  out->m[0][3] = 0.0;
  out->m[1][3] = 0.0;
  out->m[2][3] = 0.0;
  out->m[3][3] = 1.0;
  return 0;
}

int Math_PerspectiveFovMatrixDouble(Matrix4D* out, double fieldOfView, double nearZ, double farZ,
                                    double aspect) {
  if (aspect < 0.0) aspect = DefaultAspect();
  double sine, cosine;
  BaseFunc_SinCosD(fieldOfView / 2.0, &sine, &cosine);
  double depth = farZ - nearZ;
  // Both divisors are tested before SetZero, so a refusal leaves out as it was.
  if (std::fabs(depth) < 1e-4 || std::fabs(sine) < 1e-4) return -1;
  SetZero(out);
  out->m[1][1] = cosine / sine;
  out->m[0][0] = aspect * cosine / sine;
  // Depth runs from 0 at nearZ to 1 at farZ after the divide by w. For 1 and 101 the terms are
  // 1.01 and -1.01: z = 1 gives 0, z = 101 gives 101 / 101.
  out->m[2][2] = farZ / depth;
  out->m[3][2] = -nearZ * farZ / depth;
  // Copies the view depth into w for the perspective divide.
  out->m[2][3] = 1.0;
  out->m[3][3] = 0.0;
  return 0;
}

int Math_OrthoMatrixDouble(Matrix4D* out, double size, double nearZ, double farZ, double aspect) {
  if (aspect < 0.0) aspect = DefaultAspect();
  double gap = nearZ - farZ;
  if (std::fabs(gap) < 1e-4) return -1;
  SetZero(out);
  // size is the visible height; 480 with aspect 0.75 shows a width of 640.
  out->m[0][0] = 2.0 / (size / aspect);
  out->m[1][1] = 2.0 / size;
  out->m[2][2] = 1.0 / (farZ - nearZ);
  out->m[3][2] = nearZ / (nearZ - farZ);
  out->m[3][3] = 1.0;
  return 0;
}

int Math_ViewportMatrixDouble(Matrix4D* out, double x, double y, double width, double height) {
  SetZero(out);
  out->m[0][0] = width * 0.5;
  // Negative because clip y points up and pixel rows run down. For 640 x 480 centred on (320,
  // 240), clip (-1, 1) lands on pixel (0, 0).
  out->m[1][1] = height * -0.5;
  out->m[2][2] = 1.0;
  out->m[3][3] = 1.0;
  out->m[3][0] = x;
  out->m[3][1] = y;
  out->m[3][2] = 0.0;
  return 0;
}

int Math_SetAspectBaseSize(int width, int height) {
  aspectBaseWidth = width;
  aspectBaseHeight = height;
  return 0;
}

int Math_NormalizePlaneDouble(PlaneD* out, Vector3D point, Vector3D normal) {
  double square = Dot(normal, normal);
  if (square < 1e-9) {
    *out = PlaneD{-1.0, -1.0, -1.0, -1.0};
    return 0;
  }
  // d is chosen so that the point satisfies the equation: normal (0, 2, 0) through (0, 5, 0) gives
  // (0, 1, 0, -5).
  double length = BaseFunc_SqrtD(square);
  Vector3D unit{normal.x / length, normal.y / length, normal.z / length};
  *out = PlaneD{unit.x, unit.y, unit.z, -Dot(unit, point)};
  return 0;
}

int Math_TransformVector(Vector3F* out, Vector3F in, const Matrix4F* matrix) {
  // w = 1 brings in the translation row. The resulting w is dropped without a divide, so a
  // projection needs Math_TransformVector4Double.
  float result[4];
  TransformRow(result, in.x, in.y, in.z, 1.0f, matrix);
  *out = Vector3F{result[0], result[1], result[2]};
  return 0;
}

int Math_TransformVectorRotScale(Vector3F* out, Vector3F in, const Matrix4F* matrix) {
  // w = 0 cancels row 3, so directions turn and scale but don't move.
  float result[4];
  TransformRow(result, in.x, in.y, in.z, 0.0f, matrix);
  *out = Vector3F{result[0], result[1], result[2]};
  return 0;
}

int Math_TransformVector4Double(Vector3D* out, double* outW, Vector3D in, double inW, const Matrix4D* matrix) {
  double result[4];
  TransformRow(result, in.x, in.y, in.z, inW, matrix);
  *out = Vector3D{result[0], result[1], result[2]};
  *outW = result[3];
  return 0;
}

Vector3F Math_VectorNormalize(Vector3F v) {
  float square = v.x * v.x + v.y * v.y + v.z * v.z;
  if (square < 1e-7f) return Vector3F{-1.0f, -1.0f, -1.0f};
  float length = BaseFunc_SqrtF(square);
  return Vector3F{v.x / length, v.y / length, v.z / length};
}

float Math_VectorLength(Vector3F v) {
  float square = v.x * v.x + v.y * v.y + v.z * v.z;
  return square < 1e-7f ? 0.0f : BaseFunc_SqrtF(square);
}

float Math_VectorDot(Vector3F a, Vector3F b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The input is passed by value, so out may point at the same vector, as the look-at builder does.
int Math_VectorNormalizeDouble(Vector3D* out, Vector3D in) {
  double length = BaseFunc_SqrtD(Dot(in, in));
  *out = Vector3D{in.x / length, in.y / length, in.z / length};
  return 0;
}

int Math_VectorCrossDouble(Vector3D* out, Vector3D a, Vector3D b) {
  *out = Vector3D{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  return 0;
}

int Math_VectorSubDouble(Vector3D* out, Vector3D a, Vector3D b) {
  *out = Vector3D{a.x - b.x, a.y - b.y, a.z - b.z};
  return 0;
}
