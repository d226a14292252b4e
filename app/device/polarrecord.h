#pragma once
// The application's conversion of a Stokes record into a polarisation result.

#include "zentrovar.h"

// As the library's caculatePolarData, except that the ellipticity, its tangent, the
// DOP and the S3 ratio are computed for any power: the plots and the table show the
// shape of the measured state even when the calibrated power is at or below zero.
PolarResult toPolarResult(const StokesRecord &rec);
