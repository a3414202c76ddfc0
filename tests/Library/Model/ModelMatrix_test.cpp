// The compact model matrices against the 4 x 4 row-vector matrices they
// stand for: converting there and back keeps every element, and the compact
// product is the 4 x 4 product, for affine matrices of odd values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Graphics/Math3D.h"
#include "Model/ModelMatrix.h"

namespace {

// An affine matrix (fourth column 0, 0, 0, 1) of uneven values.
Matrix4D Affine(double seed) {
  Matrix4D m{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) m.m[r][c] = seed * (r * 3 + c + 1) - 0.3125 * (r - c) + (r == c ? 1.5 : 0.0);
  m.m[3][3] = 1;
  return m;
}

TEST(ModelMatrix, TranslationLandsInRowThree) {
  const Matrix3x4F compact = {{{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}}};
  Matrix4F out;
  Math_ConvertMatrix3x4FToMatrix4F(&out, &compact);
  EXPECT_EQ(out.m[3][0], 1);
  EXPECT_EQ(out.m[3][1], 2);
  EXPECT_EQ(out.m[3][2], 3);
  EXPECT_EQ(out.m[3][3], 1);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(out.m[r][3], 0) << r;
}

TEST(ModelMatrix, CompactFormsRoundTripAndMultiply) {
  for (double seed : {0.0, 1.0, -2.75, 0.1, 1234.5678, -1e-3}) {
    const Matrix4D a = Affine(seed), b = Affine(0.5 - seed);
    Matrix3x4D ca, cb;
    ASSERT_EQ(Math_ConvertMatrix4DToMatrix3x4D(&ca, &a), &ca);
    Math_ConvertMatrix4DToMatrix3x4D(&cb, &b);
    // Row i of the compact form is column i of the 4 x 4 matrix.
    for (int i = 0; i < 3; ++i)
      for (int r = 0; r < 4; ++r) EXPECT_EQ(ca.m[i][r], a.m[r][i]) << seed;

    Matrix3x4F cf;
    ASSERT_EQ(Math_ConvertMatrix3x4DToMatrix3x4F(&cf, &ca), &cf);
    Matrix4F back;
    Math_ConvertMatrix3x4FToMatrix4F(&back, &cf);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(back.m[r][c], static_cast<float>(a.m[r][c])) << seed << " " << r << c;

    Matrix4D product;
    Math_MultiplyMatrixDouble(&product, &a, &b);
    Matrix3x4D compactProduct;
    ASSERT_EQ(Math_MultiplyMatrix3x4D(&compactProduct, &ca, &cb), &compactProduct);
    for (int i = 0; i < 3; ++i)
      for (int r = 0; r < 4; ++r)
        EXPECT_NEAR(compactProduct.m[i][r], product.m[r][i], 1e-9 * (1 + std::abs(product.m[r][i]))) << seed;
    // In place on either operand.
    Matrix3x4D inPlace = ca;
    Math_MultiplyMatrix3x4D(&inPlace, &inPlace, &cb);
    EXPECT_EQ(std::memcmp(&inPlace, &compactProduct, sizeof inPlace), 0);
    inPlace = cb;
    Math_MultiplyMatrix3x4D(&inPlace, &ca, &inPlace);
    EXPECT_EQ(std::memcmp(&inPlace, &compactProduct, sizeof inPlace), 0);
  }
}

}  // namespace
