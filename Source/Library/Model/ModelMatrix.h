#pragma once
// The compact model matrices: the affine part of a row-vector 4 x 4 matrix,
// transposed, so that row i holds column i (elements i, i+4, i+8, i+12) and
// the fourth column (0, 0, 0, 1) is implied. The back ends upload them as
// three float4 registers.
#include "Graphics/Math3D.h"

struct Matrix3x4F {
  float m[3][4];
};

struct Matrix3x4D {
  double m[3][4];
};

Matrix3x4F* Math_ConvertMatrix3x4DToMatrix3x4F(Matrix3x4F* out, const Matrix3x4D* in);
void Math_ConvertMatrix3x4FToMatrix4F(Matrix4F* out, const Matrix3x4F* in);
Matrix3x4D* Math_ConvertMatrix4DToMatrix3x4D(Matrix3x4D* out, const Matrix4D* in);
// a, then b (out = a x b as row-vector 4 x 4 matrices); out may be a or b.
Matrix3x4D* Math_MultiplyMatrix3x4D(Matrix3x4D* out, const Matrix3x4D* a, const Matrix3x4D* b);
