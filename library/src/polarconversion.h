#pragma once
// Stokes record to polarisation ellipse: azimuth, ellipticity, DOP, S3 ratio.

#include "zentrovar.h"

namespace zv {

void convertStokesToPolar(const StokesRecord &in, PolarResult &out);

}  // namespace zv
