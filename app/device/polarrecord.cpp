// Stokes record to polarisation result, the application's variant.
#include "polarrecord.h"

PolarResult toPolarResult(const StokesRecord &rec)
{
    // The library's formulas depend on S0 only in that they skip the ellipse for a power
    // at or below 5e-12; give them a lit copy and put the measured power back.
    StokesRecord lit = rec;
    lit.s0 = 1.0f;
    PolarResult out{};
    caculatePolarData(&lit, &out);
    out.s0 = rec.s0;
    return out;
}
