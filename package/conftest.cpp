// Compiled and linked by the package's Makefile before the modules: it fails
// to compile without C++17 and fails to link without LAPACK and BLAS. It is
// never run.
#include <cstddef>
#include <utility>

extern "C" {
void dpotrf_(const char* uplo, const void* n, double* a, const void* lda, void* info, std::size_t);
void dgemm_(const char* transa, const char* transb, const void* m, const void* n, const void* k,
            const double* alpha, const double* a, const void* lda, const double* b, const void* ldb,
            const double* beta, double* c, const void* ldc, std::size_t, std::size_t);
}

template <class T> constexpr int width() {
  if constexpr (sizeof(T) > 4) {
    return 64;
  } else {
    return 32;
  }
}

int main(int argc, char**) {
  auto [calls, bits] = std::pair<int, int>(argc, width<long>());
  if (calls < 0) {
    dpotrf_(nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    dgemm_(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
           nullptr, nullptr, 1, 1);
  }
  return bits > 0 ? 0 : 1;
}
