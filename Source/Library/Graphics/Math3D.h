#pragma once
// Matrices, vectors and the view, projection and viewport builders.
// Matrices are row-major and multiply row vectors from the right
// (p' = p x M): the translation sits in row 3, element (r, c) at r * 4 + c.

struct Matrix4F {
  float m[4][4];
};

struct Matrix4D {
  double m[4][4];
};

struct Vector3F {
  float x, y, z;
};

struct Vector3D {
  double x, y, z;
};

// The plane a*x + b*y + c*z + d = 0 with (a, b, c) of unit length.
struct PlaneD {
  double a, b, c, d;
};

struct Color4F {
  float r, g, b, a;
};

int Math_ConvertMatrixDoubleToFloat(Matrix4F* out, const Matrix4D* in);
int Math_ConvertMatrixFloatToDouble(Matrix4D* out, const Matrix4F* in);
int Math_SetIdentityMatrix(Matrix4F* out);
int Math_SetIdentityMatrixDouble(Matrix4D* out);

// out = a x b; out may be a or b; a null out writes nothing.
int Math_MultiplyMatrix(Matrix4F* out, const Matrix4F* a, const Matrix4F* b);
int Math_MultiplyMatrixDouble(Matrix4D* out, const Matrix4D* a, const Matrix4D* b);
int Math_TransposeMatrix(Matrix4F* out, const Matrix4F* in);

// -1 with out untouched when the determinant lies within +-1e-7.
int Math_InverseMatrix(Matrix4F* out, const Matrix4F* in);
int Math_InverseMatrixDouble(Matrix4D* out, const Matrix4D* in);

// Left-handed view matrix; a degenerate up or eye = target gives non-finite elements.
int Math_LookAtMatrixDouble(Matrix4D* out, Vector3D eye, Vector3D target, Vector3D up);
// A negative aspect (height / width) takes the aspect base's. -1 with out
// untouched when far - near, or for the perspective sin(fov / 2), is within +-1e-4.
int Math_PerspectiveFovMatrixDouble(Matrix4D* out, double fieldOfView, double nearZ, double farZ,
                                    double aspect);
int Math_OrthoMatrixDouble(Matrix4D* out, double size, double nearZ, double farZ, double aspect);
// Maps clip space onto the pixels of a viewport centred on (x, y).
int Math_ViewportMatrixDouble(Matrix4D* out, double x, double y, double width, double height);
int Math_SetAspectBaseSize(int width, int height);

// (-1, -1, -1, -1) when the normal is (nearly) zero.
int Math_NormalizePlaneDouble(PlaneD* out, Vector3D point, Vector3D normal);

// (x, y, z, 1) x M and (x, y, z, 0) x M.
int Math_TransformVector(Vector3F* out, Vector3F in, const Matrix4F* matrix);
int Math_TransformVectorRotScale(Vector3F* out, Vector3F in, const Matrix4F* matrix);
int Math_TransformVector4Double(Vector3D* out, double* outW, Vector3D in, double inW, const Matrix4D* matrix);

// (-1, -1, -1) for a vector whose squared length is below 1e-7.
Vector3F Math_VectorNormalize(Vector3F v);
// 0 when the squared length is below 1e-7.
float Math_VectorLength(Vector3F v);
float Math_VectorDot(Vector3F a, Vector3F b);
// No zero test: a zero vector gives non-finite components.
int Math_VectorNormalizeDouble(Vector3D* out, Vector3D in);
int Math_VectorCrossDouble(Vector3D* out, Vector3D a, Vector3D b);
int Math_VectorSubDouble(Vector3D* out, Vector3D a, Vector3D b);
