/*
 * Conversions between the compact transposed matrices and full row-vector ones, and the product of
 * two compact ones.
 */
#include "Model/ModelMatrix.h"

Matrix3x4F* Math_ConvertMatrix3x4DToMatrix3x4F(Matrix3x4F* out, const Matrix3x4D* in) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = static_cast<float>(in->m[r][c]);
  return out;
}

void Math_ConvertMatrix3x4FToMatrix4F(Matrix4F* out, const Matrix3x4F* in) {
  for (int i = 0; i < 4; ++i) {
    for (int r = 0; r < 3; ++r) out->m[i][r] = in->m[r][i];
    // Puts back the implied column: 0, 0, 0, 1 from top to bottom.
    out->m[i][3] = i == 3 ? 1.0f : 0.0f;
  }
}

Matrix3x4D* Math_ConvertMatrix4DToMatrix3x4D(Matrix3x4D* out, const Matrix4D* in) {
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 4; ++i) out->m[r][i] = in->m[i][r];
  return out;
}

Matrix3x4D* Math_MultiplyMatrix3x4D(Matrix3x4D* out, const Matrix3x4D* a, const Matrix3x4D* b) {
  Matrix3x4D product;
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 4; ++j) {
      // The implied (0, 0, 0, 1) of a brings in b's translation for column 3 alone.
      double sum = j == 3 ? b->m[r][3] : 0.0;
      for (int k = 0; k < 3; ++k) sum += b->m[r][k] * a->m[k][j];
      product.m[r][j] = sum;
    }
  *out = product;
  return out;
}
