// Plain dense linear algebra for the references of the tests: column-major
// matrices, products, an inverse by elimination, and the derivatives of
// -log det A for an A that is affine in its variables.
#pragma once
#include <cstddef>
#include <vector>

namespace oxtest {

struct Mat {
    int m = 0, n = 0;
    std::vector<double> v;  // column-major
    Mat() = default;
    Mat(int rows, int cols) : m(rows), n(cols), v(static_cast<size_t>(rows) * cols, 0.0) {}
    double& operator()(int i, int j) { return v[static_cast<size_t>(i) + static_cast<size_t>(j) * m]; }
    double operator()(int i, int j) const { return v[static_cast<size_t>(i) + static_cast<size_t>(j) * m]; }
};

Mat mul(const Mat& a, const Mat& b);
Mat transpose(const Mat& a);
void addScaled(Mat& a, const Mat& b, double s);  // a += s * b
double frobenius(const std::vector<double>& v);
// Normwise relative error; an exactly zero reference asks for an exactly zero result.
double relError(const std::vector<double>& got, const std::vector<double>& want);
// Symmetric matrix from the upper triangle of a.
Mat upperSymmetric(const Mat& a);
// Inverse by Gauss-Jordan elimination with partial pivoting.
Mat inverse(Mat a);

// Derivatives of -log det A over variables t with dA/dx_t = dA[t] (A affine):
//   grad[t] = -trace(A^-1 dA_t),  hess[s, t] = trace(A^-1 dA_s A^-1 dA_t).
struct LogDetDerivatives {
    std::vector<double> grad;
    Mat hess;
};
LogDetDerivatives logDetDerivatives(const Mat& A, const std::vector<Mat>& dA);

}  // namespace oxtest
