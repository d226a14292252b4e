/*
 * Zentrovar: access to the USB polarimeter.
 *
 * Plain C interface. Every function but openLog and caculatePolarData takes the
 * device id (formed from the instrument's USB port path) as its first argument.
 * Buffers are owned by the caller.
 *
 * Return codes: 0 success; -1 no device with that id, or failure; -2 no reply in
 * time or a reply longer than the caller's buffer (getDevVersion, getSerialNum,
 * stopSample) or a null buffer (getAlignAdcData). Functions returning float give
 * -1.0 for an id that is not open.
 *
 * Commands to an instrument whose connection is lost (getConnStatus 0) are not sent;
 * the functions that wait for a reply then fail at once with their no-reply code and
 * never hand back a reply that came before.
 */
#ifndef ZENTROVAR_H
#define ZENTROVAR_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#define ZENTROVAR_CALL __cdecl
#ifdef ZENTROVAR_BUILDING
#define ZENTROVAR_API __declspec(dllexport)
#else
#define ZENTROVAR_API __declspec(dllimport)
#endif
#else
#define ZENTROVAR_CALL
#define ZENTROVAR_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One revolution's Stokes vector. s0 is the optical power in nW; s1..s3 are
 * normalised to s0. timeMs counts milliseconds since local midnight. */
typedef struct StokesRecord {
    float s0;
    float s1;
    float s2;
    float s3;
    int32_t timeMs;
} StokesRecord;

/* A Stokes record converted to the polarisation ellipse. The explicit padding
 * keeps the double at offset 40 on 32-bit x86 too, where a double inside a
 * struct is only 4-byte aligned. */
typedef struct PolarResult {
    float s0;
    float s1;
    float s2;
    float s3;
    float azimuth;         /* degrees, -90..+90 */
    float ellipticity;     /* degrees, -45..+45 */
    float ellipticityTan;  /* |tan(ellipticity)|, the ellipse's axis ratio */
    float dop;             /* percent */
    float s3Ratio;         /* percent: 100 * s3 / sqrt(s1^2 + s2^2) */
    uint32_t reserved;     /* alignment padding */
    double time;           /* seconds since local midnight */
} PolarResult;

#ifdef __cplusplus
#define ZENTROVAR_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ZENTROVAR_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
ZENTROVAR_STATIC_ASSERT(sizeof(StokesRecord) == 20, "StokesRecord must be 20 bytes");
ZENTROVAR_STATIC_ASSERT(offsetof(StokesRecord, timeMs) == 16, "StokesRecord.timeMs at 16");
ZENTROVAR_STATIC_ASSERT(sizeof(PolarResult) == 48, "PolarResult must be 48 bytes");
ZENTROVAR_STATIC_ASSERT(offsetof(PolarResult, s3Ratio) == 32, "PolarResult.s3Ratio at 32");
ZENTROVAR_STATIC_ASSERT(offsetof(PolarResult, time) == 40, "PolarResult.time at 40");

/* Log: opens "<dir>/polarimeter.log" (dir in UTF-8). 0 on success, -1 when the
 * file cannot be created (the library then runs without a log). A second call
 * while the log is open is ignored and returns 0. */
ZENTROVAR_API int ZENTROVAR_CALL openLog(const char *dir);

/* Devices. openDev on an id that is open keeps that device, unless its connection is
 * lost (say, it was unplugged): then the old record is dropped and the instrument
 * opened afresh (-1 when it is not there). */
ZENTROVAR_API int ZENTROVAR_CALL openDev(int id);
ZENTROVAR_API int ZENTROVAR_CALL scanAndOpenDev(int *ids, int maxCount, int *openedId);
ZENTROVAR_API int ZENTROVAR_CALL closeDev(int id);
ZENTROVAR_API int ZENTROVAR_CALL releaseDev(void);
ZENTROVAR_API int ZENTROVAR_CALL getConnStatus(int id);

/* Queries and settings */
ZENTROVAR_API int ZENTROVAR_CALL getDevVersion(int id, char *buf, int bufLen);
ZENTROVAR_API int ZENTROVAR_CALL getSerialNum(int id, char *buf, int bufLen);
ZENTROVAR_API int ZENTROVAR_CALL getLevel(int id);
ZENTROVAR_API bool ZENTROVAR_CALL getLevelRange(int id, int *min, int *max);
ZENTROVAR_API int ZENTROVAR_CALL setLevel(int id, short level);
ZENTROVAR_API float ZENTROVAR_CALL getRealSpeed(int id);
ZENTROVAR_API float ZENTROVAR_CALL getTargetSpeed(int id);
/* Speed in revolutions per second, 0 to 655.35 (sent in hundredths); -1 and nothing
 * sent for a negative, non-finite or larger speed. */
ZENTROVAR_API int ZENTROVAR_CALL setTargetSpeed(int id, float speed);
/* Wavelength in nm, 0 to 20000 (far beyond any polarimeter's optics). -1, with the
 * old wavelength kept, until enough of the calibration has arrived, for a wavelength
 * outside that range or not a number, and for one at which the wave plate's
 * retardance is not a finite number or none at all. Nothing is sent. */
ZENTROVAR_API int ZENTROVAR_CALL setWaveLen(int id, float nanometres);
/* Azimuth offset in degrees, -360 to 360: a turn either way, as the azimuth repeats
 * every half turn; within this the rotation by the offset stays exact. -1 and nothing
 * stored for an offset outside that range or not a number. Nothing is sent. */
ZENTROVAR_API int ZENTROVAR_CALL setOffset(int id, double degrees);

/* Sampling and data */
ZENTROVAR_API int ZENTROVAR_CALL startSample(int id);
ZENTROVAR_API int ZENTROVAR_CALL stopSample(int id);
ZENTROVAR_API int ZENTROVAR_CALL getStkData(int id, StokesRecord *out, int maxCount);
ZENTROVAR_API int ZENTROVAR_CALL getSingleData(int id, int *timeMs, float *s0, float *s1, float *s2,
                                               float *s3);
ZENTROVAR_API void ZENTROVAR_CALL caculatePolarData(const StokesRecord *in, PolarResult *out);

/* Alignment */
ZENTROVAR_API int ZENTROVAR_CALL alignControl(int id, int on);
ZENTROVAR_API float ZENTROVAR_CALL getAlignRet(int id);
ZENTROVAR_API int ZENTROVAR_CALL getAlignAdcData(int id, unsigned short *buf, int count);

#ifdef __cplusplus
}
#endif

#endif /* ZENTROVAR_H */
