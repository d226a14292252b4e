#pragma once
// Eigenvector of the smallest eigenvalue of a symmetric 3 × 3 matrix (Jacobi rotations).

#include <array>

using Matrix3 = std::array<std::array<double, 3>, 3>;
using Vector3 = std::array<double, 3>;

// Cyclic Jacobi with the largest off-diagonal element as pivot, at most 50 rotations,
// stopping once every off-diagonal element is below 1e-12. Of equal eigenvalues the
// first axis wins, so a zero matrix gives (1, 0, 0). Unit length; its sign is whatever
// the rotations leave.
Vector3 smallestEigenvector(Matrix3 a);
