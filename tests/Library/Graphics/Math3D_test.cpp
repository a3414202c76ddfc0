/*
 * Checks the matrix, vector, projection, view and plane routines of the Math3D header against
 * hand-worked values and against slower reference code kept here. The typed tests run each body
 * once for float and once for double, reaching the library through two small adapter structs that
 * share one set of function names. The rest call the library directly, mostly by looping over a
 * table of cases. Vectors are rows multiplied from the left, so translations sit in row 3 of a
 * matrix. The aspect base size is state that outlives a call, so the tests that depend on it set
 * it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "Graphics/Math3D.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The braces zero the other twelve elements, so the determinant is simply a * b * c * d. The
// singular cases rely on this to place a determinant exactly where they want it.
Matrix4D Diagonal(double a, double b, double c, double d) {
  Matrix4D m{};
  m.m[0][0] = a;
  m.m[1][1] = b;
  m.m[2][2] = c;
  m.m[3][3] = d;
  return m;
}

// Gives an output record known contents before a call, so an element the call fails to write, or
// writes when it should not, shows up. Adding 0 turns the element reference into a plain value, so
// decltype yields float or double and not a reference type.
template <typename M>
M Filled(double value) {
  M m;
  for (auto& row : m.m) {
    for (auto& element : row) element = static_cast<decltype(element + 0)>(value);
  }
  return m;
}

// Stricter than comparing elements with ==: 0.0 and -0.0 differ here, while two NaNs with the same
// bits match.
template <typename M>
bool SameBits(const M& a, const M& b) {
  return std::memcmp(&a, &b, sizeof(M)) == 0;
}

// Draws in double and narrows afterwards, so the float and double runs start from the same numbers
// for the same seed. The generator is taken by reference because successive calls must go on
// through its sequence; a copy would make a and b equal.
template <typename M>
M Random(std::mt19937& generator) {
  std::uniform_real_distribution<double> value(-4.0, 4.0);
  M m;
  for (auto& row : m.m) {
    for (auto& element : row) element = static_cast<decltype(element + 0)>(value(generator));
  }
  return m;
}

// Gauss-Jordan elimination with partial pivoting in long double: an
// independent route to the inverse.
template <typename M>
Matrix4D ReferenceInverse(const M& in) {
  // Columns 0 to 3 hold the input and columns 4 to 7 the identity. Row operations that turn the
  // left half into the identity turn the right half into the inverse. The input must be
  // invertible, since each pivot is divided by.
  long double a[4][8] = {};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) a[r][c] = in.m[r][c];
    a[r][4 + r] = 1;
  }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r) {
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    }
    for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
    // Copied first because the loop overwrites a[c][c] with 1 at k == c; dividing by the element
    // itself would leave the later columns unscaled.
    long double p = a[c][c];
    for (int k = 0; k < 8; ++k) a[c][k] /= p;
    // Clears the column above the pivot as well as below it, so no back substitution is needed
    // afterwards.
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      // Also a copy: a[r][c] becomes 0 at k == c, and the remaining columns still need the old
      // factor.
      long double f = a[r][c];
      for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
    }
  }
  Matrix4D out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out.m[r][c] = static_cast<double>(a[r][4 + c]);
  }
  return out;
}

// Reduces the matrix to upper triangular form and multiplies the pivots. Subtracting a multiple of
// one row from another leaves the determinant alone, but each row swap flips its sign, hence the
// negation below.
template <typename M>
double ReferenceDeterminant(const M& in) {
  long double a[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) a[r][c] = in.m[r][c];
  }
  long double det = 1;
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r) {
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    }
    if (pivot != c) {
      for (int k = 0; k < 4; ++k) std::swap(a[c][k], a[pivot][k]);
      det = -det;
    }
    det *= a[c][c];
    // Rows below the pivot are enough here, as the determinant of a triangular matrix is the
    // product of its diagonal.
    for (int r = c + 1; r < 4; ++r) {
      long double f = a[r][c] / a[c][c];
      for (int k = c; k < 4; ++k) a[r][k] -= f * a[c][k];
    }
  }
  return static_cast<double>(det);
}

// The float and double variants under one set of tests.
struct FloatKind {
  using M = Matrix4F;
  static int Multiply(M* o, const M* a, const M* b) { return Math_MultiplyMatrix(o, a, b); }
  static int Inverse(M* o, const M* i) { return Math_InverseMatrix(o, i); }
  static int Identity(M* o) { return Math_SetIdentityMatrix(o); }
  // Allowed error for the comparisons with the reference inverse; float needs a far wider margin
  // than the 1e-11 used for double.
  static constexpr double kTolerance = 2e-4;
};
// Must offer the same member names as FloatKind, since the typed tests name them through TypeParam
// without knowing which variant they run.
struct DoubleKind {
  using M = Matrix4D;
  static int Multiply(M* o, const M* a, const M* b) { return Math_MultiplyMatrixDouble(o, a, b); }
  static int Inverse(M* o, const M* i) { return Math_InverseMatrixDouble(o, i); }
  static int Identity(M* o) { return Math_SetIdentityMatrixDouble(o); }
  static constexpr double kTolerance = 1e-11;
};

// An empty fixture that only carries the type parameter; the tests keep no state between them.
template <typename Kind>
class MatrixKinds : public ::testing::Test {};
using Kinds = ::testing::Types<FloatKind, DoubleKind>;
// Has to come before the first TYPED_TEST of the suite. A further variant would need an adapter
// struct and an entry in Kinds.
TYPED_TEST_SUITE(MatrixKinds, Kinds);

// Lets a case table be written once in double and narrowed for the float run.
template <typename M>
M Cast(const Matrix4D& d) {
  M m;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m.m[r][c] = static_cast<decltype(m.m[0][0] + 0)>(d.m[r][c]);
  }
  return m;
}

// Starting from all sevens proves that the zeros are written too, and not just the ones.
TYPED_TEST(MatrixKinds, IdentityHasOnesOnTheDiagonalOnly) {
  using M = typename TypeParam::M;
  M m = Filled<M>(7.0);
  EXPECT_EQ(TypeParam::Identity(&m), 0);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], r == c ? 1 : 0) << r << "," << c;
  }
}

// Compares exactly, so it fixes the order of the additions as well as the formula: floating-point
// sums taken in another order can differ in the last bit.
TYPED_TEST(MatrixKinds, MultiplySumsRowTimesColumnInOrder) {
  using M = typename TypeParam::M;
  using T = decltype(M{}.m[0][0] + 0);
  std::mt19937 generator(11);
  for (int trial = 0; trial < 200; ++trial) {
    M a = Random<M>(generator), b = Random<M>(generator), out;
    ASSERT_EQ(TypeParam::Multiply(&out, &a, &b), 0);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        // Held in the element type so that every partial sum rounds as float in the float run.
        T sum = a.m[r][0] * b.m[0][c];
        for (int k = 1; k < 4; ++k) sum = sum + a.m[r][k] * b.m[k][c];
        ASSERT_EQ(out.m[r][c], sum) << trial << ": " << r << "," << c;
      }
    }
  }
}

// The output may be the left input, the right input or both at once. A routine that wrote elements
// while still reading its inputs would fail here.
TYPED_TEST(MatrixKinds, MultiplyIntoAnInputGivesTheSameAsIntoSeparateRecord) {
  using M = typename TypeParam::M;
  std::mt19937 generator(12);
  M a = Random<M>(generator), b = Random<M>(generator), separate;
  TypeParam::Multiply(&separate, &a, &b);
  M intoA = a;
  TypeParam::Multiply(&intoA, &intoA, &b);
  EXPECT_TRUE(SameBits(intoA, separate));
  M intoB = b;
  TypeParam::Multiply(&intoB, &a, &intoB);
  EXPECT_TRUE(SameBits(intoB, separate));
  M square = a, squareSeparate;
  TypeParam::Multiply(&squareSeparate, &a, &a);
  TypeParam::Multiply(&square, &square, &square);
  EXPECT_TRUE(SameBits(square, squareSeparate));
  // A null output is accepted and still reports success.
  EXPECT_EQ(TypeParam::Multiply(nullptr, &a, &b), 0);
}

TYPED_TEST(MatrixKinds, InverseTimesMatrixIsIdentityAndMatchesAnIndependentInverse) {
  using M = typename TypeParam::M;
  std::mt19937 generator(13);
  int inverted = 0;
  for (int trial = 0; trial < 300; ++trial) {
    M m = Random<M>(generator);
    // Keep clear of near-singular draws, where any inverse is imprecise.
    if (std::fabs(ReferenceDeterminant(m)) < 1.0) continue;
    M inverse, product;
    ASSERT_EQ(TypeParam::Inverse(&inverse, &m), 0) << trial;
    ++inverted;
    Matrix4D reference = ReferenceInverse(m);
    TypeParam::Multiply(&product, &inverse, &m);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(product.m[r][c], r == c ? 1.0 : 0.0, TypeParam::kTolerance) << trial;
        // The margin grows with the size of the element: for a reference value of 9 the double run
        // allows 1e-11 * 10 = 1e-10.
        EXPECT_NEAR(inverse.m[r][c], reference.m[r][c],
                    TypeParam::kTolerance * (1.0 + std::fabs(reference.m[r][c])))
            << trial;
      }
    }
  }
  // Guards against a test that passes because the determinant filter skipped nearly every draw.
  EXPECT_GT(inverted, 100);
}

TYPED_TEST(MatrixKinds, InverseIntoItsInputWorks) {
  using M = typename TypeParam::M;
  std::mt19937 generator(14);
  M m = Random<M>(generator), separate;
  ASSERT_EQ(TypeParam::Inverse(&separate, &m), 0);
  ASSERT_EQ(TypeParam::Inverse(&m, &m), 0);
  EXPECT_TRUE(SameBits(m, separate));
}

// The result is the expected return value: 0 when inverted, -1 when refused.
struct SingularCase {
  Matrix4D matrix;
  int result;
};

// The bound applies to the magnitude of the determinant, with either sign. 9.9e-8 is refused and
// 1e-7 is accepted. The case 2e-4 * 2e-2 * 5e-2 = 2e-7 shows that small elements alone do not
// cause a refusal.
TYPED_TEST(MatrixKinds, DeterminantWithinTheBoundIsRefusedWithOutputUntouched) {
  using M = typename TypeParam::M;
  Matrix4D rank3 = Diagonal(1, 2, 3, 4);
  rank3.m[2][0] = 2;
  rank3.m[2][1] = 4;
  rank3.m[2][2] = 0;  // row 2 = 2 x row 0 + 2 x row 1
  const SingularCase cases[] = {
      {Diagonal(5e-8, 1, 1, 1), -1},
      {Diagonal(-5e-8, 1, 1, 1), -1},
      {Diagonal(9.9e-8, 1, 1, 1), -1},
      {Diagonal(0, 0, 0, 0), -1},
      {rank3, -1},
      {Diagonal(1e-7, 1, 1, 1), 0},
      {Diagonal(-1e-7, 1, 1, 1), 0},
      {Diagonal(2e-4, 2e-2, 5e-2, 1), 0},
      {Diagonal(2, 4, 0.5, 8), 0},
  };
  for (const auto& test : cases) {
    M in = Cast<M>(test.matrix);
    M out = Filled<M>(42.0);
    const M before = out;
    EXPECT_EQ(TypeParam::Inverse(&out, &in), test.result) << test.matrix.m[0][0];
    if (test.result != 0) {
      EXPECT_TRUE(SameBits(out, before));
      continue;
    }
    // The accepted cases are all diagonal, so each diagonal element of the inverse is the
    // reciprocal of the input's and their product is 1.
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(out.m[i][i] * in.m[i][i], 1.0, 1e-6) << test.matrix.m[0][0];
    }
  }
}

// The scales are powers of two, so the results are exact and can be compared with EXPECT_EQ. Row 3
// becomes the negated translation over the scale: -10 / 2 = -5, 20 / 4 = 5, -40 / 8 = -5.
TEST(Math3D, InverseOfATranslationAndScaleNegatesAndDivides) {
  Matrix4D m = Diagonal(2, 4, 8, 1);
  m.m[3][0] = 10;
  m.m[3][1] = -20;
  m.m[3][2] = 40;
  Matrix4D inverse;
  ASSERT_EQ(Math_InverseMatrixDouble(&inverse, &m), 0);
  const double expected[4][4] = {
      {0.5, 0, 0, 0}, {0, 0.25, 0, 0}, {0, 0, 0.125, 0}, {-5, 5, -5, 1}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(inverse.m[r][c], expected[r][c]) << r << "," << c;
  }
}

TEST(Math3D, TransposeSwapsRowsAndColumnsAlsoInPlace) {
  Matrix4F m, t;
  // Sixteen different values, so any element that lands in the wrong place is noticed.
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(i);
  Math_TransposeMatrix(&t, &m);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t.m[r][c], m.m[c][r]);
  }
  Math_TransposeMatrix(&m, &m);
  EXPECT_TRUE(SameBits(m, t));
}

TEST(Math3D, ConversionsGoElementByElement) {
  Matrix4D d;
  // These values have no exact float form, so narrowing has to round. Converting back therefore
  // gives the widened float, not the original double.
  for (int i = 0; i < 16; ++i) d.m[i / 4][i % 4] = 0.1 * i + 1e-12;
  Matrix4F f;
  Math_ConvertMatrixDoubleToFloat(&f, &d);
  Matrix4D back;
  Math_ConvertMatrixFloatToDouble(&back, &f);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(f.m[i / 4][i % 4], static_cast<float>(d.m[i / 4][i % 4]));
    EXPECT_EQ(back.m[i / 4][i % 4], static_cast<double>(f.m[i / 4][i % 4]));
  }
}

// Every element of a projection, viewport or view matrix the tests check.
struct Expected {
  int row, column;
  double value;
};

// Elements missing from the list are expected to be 0, so a short list still checks the whole
// matrix. A tolerance of 0 demands equality.
void ExpectElements(const Matrix4D& m, std::initializer_list<Expected> nonZero, double tolerance) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double want = 0.0;
      for (const auto& e : nonZero) {
        if (e.row == r && e.column == c) want = e.value;
      }
      EXPECT_NEAR(m.m[r][c], want, tolerance) << "[" << r << "][" << c << "]";
    }
  }
}

// The field of view is in radians, and the aspect is height over width: 0.75 stands for 800 x 600.
struct PerspectiveCase {
  double fov, nearZ, farZ, aspect;
};

// Depths need not be in rising order or positive: one case has near 10 and far 5, another has near
// -5. The 1 at row 2, column 3 copies the view depth into w. The tolerance scales with far because
// the row 3 element grows with the depths.
TEST(Math3D, PerspectiveMatchesTheTangentForm) {
  Math_SetAspectBaseSize(0, 0);
  const PerspectiveCase cases[] = {
      {kPi / 2, 1, 101, 0.75},   {1.0471975803375244, 41.569219, 20415.692, 0.75},
      {0.5, 0.1, 1000, 1.0},     {2.5, 10, 5, 0.5625},
      {kPi / 3, -5, 5, 2.0},
  };
  for (const auto& t : cases) {
    Matrix4D m;
    ASSERT_EQ(Math_PerspectiveFovMatrixDouble(&m, t.fov, t.nearZ, t.farZ, t.aspect), 0);
    double cot = 1.0 / std::tan(t.fov / 2);
    double range = t.farZ / (t.farZ - t.nearZ);
    ExpectElements(m,
                   {{0, 0, t.aspect * cot}, {1, 1, cot}, {2, 2, range}, {3, 2, -t.nearZ * range}, {2, 3, 1}},
                   1e-12 * (1 + t.farZ));
  }
  // The worked example.
  Matrix4D m;
  Math_PerspectiveFovMatrixDouble(&m, kPi / 2, 1, 101, 0.75);
  // Half of 90 degrees has a cotangent of 1, and 101 / (101 - 1) = 1.01.
  ExpectElements(m, {{0, 0, 0.75}, {1, 1, 1}, {2, 2, 1.01}, {3, 2, -1.01}, {2, 3, 1}}, 1e-15);
}

// Compares bits of rounding, not just the formula: (aspect * c) / s may differ in the last place
// from aspect * (c / s), so regrouping the arithmetic can break this test.
TEST(Math3D, PerspectiveComputesInTheWrittenOrder) {
  // c / s, aspect * c / s, far / (far - near), -near * far / (far - near)
  const double fov = 0.9, nearZ = 3.3, farZ = 777.7, aspect = 0.6;
  Matrix4D m;
  ASSERT_EQ(Math_PerspectiveFovMatrixDouble(&m, fov, nearZ, farZ, aspect), 0);
  double s = std::sin(fov / 2), c = std::cos(fov / 2);
  EXPECT_EQ(m.m[1][1], c / s);
  EXPECT_EQ(m.m[0][0], aspect * c / s);
  EXPECT_EQ(m.m[2][2], farZ / (farZ - nearZ));
  EXPECT_EQ(m.m[3][2], -nearZ * farZ / (farZ - nearZ));
  EXPECT_EQ(m.m[3][3], 0.0);
}

// The aspect is what the base size should lead to, height / width.
struct AspectCase {
  int width, height;
  double aspect;
};

// Any negative aspect asks for the base, here -1 and -0.5. 640 x 400 gives 400 / 640 = 0.625, and
// a base with either side 0 falls back to 0.75.
TEST(Math3D, NegativeAspectTakesTheAspectBase) {
  const AspectCase cases[] = {{800, 600, 0.75}, {0, 0, 0.75}, {640, 400, 0.625},
                              {640, 0, 0.75},   {0, 480, 0.75}, {1280, 720, 0.5625}};
  for (const auto& t : cases) {
    Math_SetAspectBaseSize(t.width, t.height);
    Matrix4D automatic, given;
    ASSERT_EQ(Math_PerspectiveFovMatrixDouble(&automatic, 1.0, 1, 100, -1), 0);
    Math_PerspectiveFovMatrixDouble(&given, 1.0, 1, 100, t.aspect);
    EXPECT_TRUE(SameBits(automatic, given)) << t.width << "x" << t.height;
    ASSERT_EQ(Math_OrthoMatrixDouble(&automatic, 480, 1, 100, -0.5), 0);
    Math_OrthoMatrixDouble(&given, 480, 1, 100, t.aspect);
    EXPECT_TRUE(SameBits(automatic, given)) << t.width << "x" << t.height;
  }
  // Put back to the unset base so that later calls do not inherit the last case's 1280 x 720.
  Math_SetAspectBaseSize(0, 0);
}

// The first field is the field of view in the perspective table and the visible height in the
// orthographic one.
struct RefusedProjection {
  double fovOrSize, nearZ, farZ;
};

// Depths 9e-5 apart are refused in either order, while 2e-4 apart passes. A full turn is refused
// like a zero angle because the sine of its half is 0 up to rounding. A refusal returns -1 and
// leaves the output as it was.
TEST(Math3D, ProjectionsRefuseEqualDepthsAndZeroFieldOfView) {
  const RefusedProjection perspective[] = {
      {1.0, 5, 5}, {1.0, 5, 5.00009}, {1.0, 5.00009, 5}, {0.0, 1, 100}, {1.5e-4, 1, 100}, {2 * kPi, 1, 100}};
  for (const auto& t : perspective) {
    Matrix4D out = Filled<Matrix4D>(3.0);
    const Matrix4D before = out;
    EXPECT_EQ(Math_PerspectiveFovMatrixDouble(&out, t.fovOrSize, t.nearZ, t.farZ, 1.0), -1)
        << t.fovOrSize << " " << t.nearZ << " " << t.farZ;
    EXPECT_TRUE(SameBits(out, before));
  }
  const RefusedProjection ortho[] = {{1.0, 5, 5}, {1.0, 5, 5.00009}, {100, -3, -3.00005}};
  for (const auto& t : ortho) {
    Matrix4D out = Filled<Matrix4D>(3.0);
    const Matrix4D before = out;
    EXPECT_EQ(Math_OrthoMatrixDouble(&out, t.fovOrSize, t.nearZ, t.farZ, 1.0), -1);
    EXPECT_TRUE(SameBits(out, before));
  }
  Matrix4D out;
  EXPECT_EQ(Math_PerspectiveFovMatrixDouble(&out, 3e-4, 5, 5.0002, 1.0), 0);
  EXPECT_EQ(Math_OrthoMatrixDouble(&out, 1.0, 5, 5.0002, 1.0), 0);
}

TEST(Math3D, OrthographicMapsTheVisibleBoxOntoClipSpace) {
  Matrix4D m;
  // The size is the visible height, and the width follows from it as 480 / 0.75 = 640. The depth
  // range of 1000 gives the scale 0.001 and the offset -10 * 0.001 = -0.01.
  ASSERT_EQ(Math_OrthoMatrixDouble(&m, 480, 10, 1010, 0.75), 0);
  ExpectElements(m, {{0, 0, 2.0 / 640}, {1, 1, 2.0 / 480}, {2, 2, 0.001}, {3, 2, -0.01}, {3, 3, 1}}, 1e-15);
  // The box's corners land on the corners of clip space.
  Vector3D p;
  double w;
  Math_TransformVector4Double(&p, &w, Vector3D{320, -240, 1010}, 1, &m);
  EXPECT_NEAR(p.x, 1, 1e-12);
  EXPECT_NEAR(p.y, -1, 1e-12);
  EXPECT_NEAR(p.z, 1, 1e-12);
  EXPECT_EQ(w, 1);
  Math_TransformVector4Double(&p, &w, Vector3D{-320, 240, 10}, 1, &m);
  EXPECT_NEAR(p.x, -1, 1e-12);
  EXPECT_NEAR(p.y, 1, 1e-12);
  EXPECT_NEAR(p.z, 0, 1e-12);
}

// Clip y points up and screen y down, hence the -240. The top left corner (-1, 1) gives x = -320 +
// 320 = 0 and y = -240 + 240 = 0.
TEST(Math3D, ViewportScalesHalfSizesAndFlipsY) {
  Matrix4D m = Filled<Matrix4D>(9.0);
  ASSERT_EQ(Math_ViewportMatrixDouble(&m, 320, 240, 640, 480), 0);
  ExpectElements(m, {{0, 0, 320}, {1, 1, -240}, {2, 2, 1}, {3, 3, 1}, {3, 0, 320}, {3, 1, 240}}, 0);
  struct {
    double cx, cy, sx, sy;
  } const corners[] = {{-1, 1, 0, 0}, {1, -1, 640, 480}, {0, 0, 320, 240}, {1, 1, 640, 0}};
  for (const auto& t : corners) {
    Vector3D p;
    double w;
    Math_TransformVector4Double(&p, &w, Vector3D{t.cx, t.cy, 0.5}, 1, &m);
    EXPECT_EQ(p.x, t.sx);
    EXPECT_EQ(p.y, t.sy);
    EXPECT_EQ(p.z, 0.5);
  }
}

// The axes match the world's, so only the shift remains: an eye at z = -10 needs +10 to reach the
// origin.
TEST(Math3D, LookAtAlongZIsTheIdentityRotationWithTheEyeDistanceInRow3) {
  Matrix4D m;
  ASSERT_EQ(Math_LookAtMatrixDouble(&m, Vector3D{0, 0, -10}, Vector3D{0, 0, 0}, Vector3D{0, 1, 0}), 0);
  ExpectElements(m, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 2, 10}, {3, 3, 1}}, 0);
}

struct LookAtCase {
  Vector3D eye, target, up;
};

// The up vectors need not be of unit length or perpendicular to the view; the last case looks
// almost straight down, with up along z.
TEST(Math3D, LookAtMovesTheEyeToTheOriginAndTheTargetOntoPositiveZ) {
  const LookAtCase cases[] = {
      {{1, 2, 3}, {4, -5, 6}, {0, 1, 0}},
      {{320, 240, -415.69219}, {320, 240, -414.69219}, {0, 1, 0}},
      {{-7, 0.5, 9}, {3, 3, -2}, {0.3, 1, 0.2}},  // up not perpendicular to the view
      {{0, 10, 0}, {0, 0, 0.001}, {0, 0, 1}},
  };
  for (const auto& t : cases) {
    Matrix4D m;
    Math_LookAtMatrixDouble(&m, t.eye, t.target, t.up);
    Vector3D p;
    double w;
    Math_TransformVector4Double(&p, &w, t.eye, 1, &m);
    EXPECT_NEAR(p.x, 0, 1e-9);
    EXPECT_NEAR(p.y, 0, 1e-9);
    EXPECT_NEAR(p.z, 0, 1e-9);
    Vector3D d{t.target.x - t.eye.x, t.target.y - t.eye.y, t.target.z - t.eye.z};
    double distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    Math_TransformVector4Double(&p, &w, t.target, 1, &m);
    EXPECT_NEAR(p.x, 0, 1e-9);
    EXPECT_NEAR(p.y, 0, 1e-9);
    EXPECT_NEAR(p.z, distance, 1e-9);
    // The upper 3 x 3 is a rotation: orthonormal columns, determinant +1
    // (left-handed: X = up x d, Y = d x X), and the up vector keeps a positive y.
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) {
        double dot = m.m[0][a] * m.m[0][b] + m.m[1][a] * m.m[1][b] + m.m[2][a] * m.m[2][b];
        EXPECT_NEAR(dot, a == b ? 1 : 0, 1e-12);
      }
    }
    EXPECT_NEAR(ReferenceDeterminant(m), 1, 1e-12);
    // With w = 0 the translation row drops out, so up is turned as a direction. Its x must vanish
    // because the X axis is built perpendicular to up.
    Math_TransformVector4Double(&p, &w, t.up, 0, &m);
    EXPECT_GT(p.y, 0);
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_EQ(w, 0);
  }
}

// With up parallel to the view their cross product is zero and has no direction to normalise. The
// call still fills the constant corner element, so callers must avoid this input themselves.
TEST(Math3D, LookAtWithUpAlongTheViewGivesNonFiniteElements) {
  Matrix4D m;
  Math_LookAtMatrixDouble(&m, Vector3D{0, 0, 0}, Vector3D{0, 5, 0}, Vector3D{0, 1, 0});
  EXPECT_FALSE(std::isfinite(m.m[0][0]));
  EXPECT_EQ(m.m[3][3], 1);
}

struct PlaneCase {
  Vector3D point, normal;
  PlaneD plane;
};

// The plane is a unit normal plus d = -(normal . point): normal (0, -5, 0) becomes (0, -1, 0), and
// with y = 2 that gives d = 2. A normal that is too short yields -1 in all four fields, yet the
// return value stays 0, so it cannot be used to detect this.
TEST(Math3D, PlaneThroughAPointWithAUnitNormal) {
  const double r = 1 / std::sqrt(2.0);
  const PlaneCase cases[] = {
      {{1, 2, 3}, {0, 0, 2}, {0, 0, 1, -3}},
      {{1, 2, 3}, {0, -5, 0}, {0, -1, 0, 2}},
      {{4, 0, 0}, {3, 3, 0}, {r, r, 0, -4 * r}},
      {{1, 2, 3}, {3e-5, 0, 0}, {-1, -1, -1, -1}},  // squared length 9e-10
      {{1, 2, 3}, {0, 0, 0}, {-1, -1, -1, -1}},
      {{1, 2, 3}, {4e-5, 0, 0}, {1, 0, 0, -1}},  // 1.6e-9
  };
  for (const auto& t : cases) {
    PlaneD p;
    EXPECT_EQ(Math_NormalizePlaneDouble(&p, t.point, t.normal), 0);
    EXPECT_NEAR(p.a, t.plane.a, 1e-15);
    EXPECT_NEAR(p.b, t.plane.b, 1e-15);
    EXPECT_NEAR(p.c, t.plane.c, 1e-15);
    EXPECT_NEAR(p.d, t.plane.d, 1e-15);
  }
}

TEST(Math3D, TransformsAddTheTranslationOnlyToPoints) {
  Matrix4F m;
  Math_SetIdentityMatrix(&m);
  m.m[3][0] = 10;
  m.m[3][1] = 20;
  m.m[3][2] = 30;
  Vector3F out;
  Math_TransformVector(&out, Vector3F{1, 2, 3}, &m);
  EXPECT_EQ(out.x, 11);
  EXPECT_EQ(out.y, 22);
  EXPECT_EQ(out.z, 33);
  Math_TransformVectorRotScale(&out, Vector3F{1, 2, 3}, &m);
  EXPECT_EQ(out.x, 1);
  EXPECT_EQ(out.y, 2);
  EXPECT_EQ(out.z, 3);

  // A general matrix: (x, y, z, w) x M column by column, in float.
  Matrix4F g;
  // Column 3 is filled as well, and the expected values below ignore it: these two float
  // transforms do not divide by w.
  for (int i = 0; i < 16; ++i) g.m[i / 4][i % 4] = 0.1f * static_cast<float>(i) - 0.7f;
  const Vector3F v{1.5f, -2.25f, 0.3f};
  Math_TransformVector(&out, v, &g);
  const float* o = &out.x;
  for (int c = 0; c < 3; ++c) EXPECT_EQ(o[c], v.x * g.m[0][c] + v.y * g.m[1][c] + v.z * g.m[2][c] + g.m[3][c]);
  Math_TransformVectorRotScale(&out, v, &g);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(o[c], v.x * g.m[0][c] + v.y * g.m[1][c] + v.z * g.m[2][c]);

  Matrix4D d;
  Math_ConvertMatrixFloatToDouble(&d, &g);
  Vector3D p;
  double w;
  // An input w of 2 counts the translation row twice. The output w is handed back beside the
  // point, which is not divided by it.
  Math_TransformVector4Double(&p, &w, Vector3D{1, 2, 3}, 2, &d);
  EXPECT_DOUBLE_EQ(p.x, d.m[0][0] + 2 * d.m[1][0] + 3 * d.m[2][0] + 2 * d.m[3][0]);
  EXPECT_DOUBLE_EQ(w, d.m[0][3] + 2 * d.m[1][3] + 3 * d.m[2][3] + 2 * d.m[3][3]);
}

struct NormalizeCase {
  Vector3F in, unit;
  float length;
};

// The limit is on the squared length. Below it the float routines return the marker (-1, -1, -1)
// and length 0, even though the true length, such as 3e-4, is not zero.
TEST(Math3D, FloatVectorNormaliseLengthAndDot) {
  const NormalizeCase cases[] = {
      {{3, 0, 4}, {0.6f, 0, 0.8f}, 5},
      {{0, -2, 0}, {0, -1, 0}, 2},
      {{0, 0, 0}, {-1, -1, -1}, 0},
      {{1e-4f, 0, 0}, {-1, -1, -1}, 0},          // 1e-8 < 1e-7
      {{3e-4f, 0, 0}, {-1, -1, -1}, 0},          // 9e-8 < 1e-7
      {{4e-4f, 0, 0}, {1, 0, 0}, 4e-4f},         // 1.6e-7
      {{1, 1, 1}, {1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f)}, std::sqrt(3.0f)},
  };
  for (const auto& t : cases) {
    Vector3F unit = Math_VectorNormalize(t.in);
    EXPECT_FLOAT_EQ(unit.x, t.unit.x) << t.in.x;
    EXPECT_FLOAT_EQ(unit.y, t.unit.y) << t.in.x;
    EXPECT_FLOAT_EQ(unit.z, t.unit.z) << t.in.x;
    EXPECT_FLOAT_EQ(Math_VectorLength(t.in), t.length) << t.in.x;
  }
  EXPECT_EQ(Math_VectorDot(Vector3F{1, 2, 3}, Vector3F{4, -5, 6}), 12.0f);
}

// Unlike the float version, the double normalise has no marker for short vectors: a zero vector
// gives non-finite components. The cross product depends on the order of its inputs; x cross y
// gives +z.
TEST(Math3D, DoubleVectorHelpers) {
  Vector3D out;
  Math_VectorNormalizeDouble(&out, Vector3D{0, 3, 4});
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, 0.6);
  EXPECT_EQ(out.z, 0.8);
  Math_VectorNormalizeDouble(&out, Vector3D{0, 0, 0});
  EXPECT_FALSE(std::isfinite(out.x));

  Math_VectorCrossDouble(&out, Vector3D{1, 0, 0}, Vector3D{0, 1, 0});
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, 0);
  EXPECT_EQ(out.z, 1);
  Math_VectorCrossDouble(&out, Vector3D{2, 3, 4}, Vector3D{5, 6, 7});
  EXPECT_EQ(out.x, 3 * 7 - 4 * 6);
  EXPECT_EQ(out.y, 4 * 5 - 2 * 7);
  EXPECT_EQ(out.z, 2 * 6 - 3 * 5);
  Math_VectorSubDouble(&out, Vector3D{2, 3, 4}, Vector3D{5, 6, 8});
  EXPECT_EQ(out.x, -3);
  EXPECT_EQ(out.y, -3);
  EXPECT_EQ(out.z, -4);
}

}  // namespace
