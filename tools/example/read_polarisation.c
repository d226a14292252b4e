/*
 * Opens the first polarimeter found through the library's C interface, samples for a
 * few seconds and prints azimuth, ellipticity and DOP.
 *
 *   read_polarisation [seconds] [wavelength-nm]
 */
#define _POSIX_C_SOURCE 200809L

#include "zentrovar.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static void sleepMs(long ms)
{
    /* The delay is split into whole seconds and nanoseconds, so 1500 ms becomes {1, 500000000}. */
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

static double nowSeconds(void)
{
    struct timespec t;
    /* The monotonic clock keeps the run length unaffected by changes to the wall clock. */
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* The wavelength is refused until the calibration block has arrived. */
static int setWavelengthWhenReady(int id, float nm)
{
    /* There are up to 100 tries 20 ms apart, about two seconds in all, before giving up with -1. */
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (setWaveLen(id, nm) == 0)
            return 0;
        sleepMs(20);
    }
    return -1;
}

int main(int argc, char **argv)
{
    /* atof gives 0 for text that is not a number. A duration of 0 ends the sampling loop before it
       starts. */
    const double seconds = argc > 1 ? atof(argv[1]) : 3.0;
    const float wavelength = argc > 2 ? (float)atof(argv[2]) : 1550.0f;

    openLog("./log");
    int ids[6] = {0};
    int id = -1;
    const int open = scanAndOpenDev(ids, 6, &id);
    /* The program goes on only if the scan reports at least one opened device and sets id.
       Otherwise it releases the library and exits with 1. */
    if (open <= 0 || id < 0) {
        fprintf(stderr, "no polarimeter found\n");
        releaseDev();
        return 1;
    }

    char serial[64] = {0};
    char version[64] = {0};
    int minLevel = 0, maxLevel = 0;
    /* One byte less than the buffer is passed, so the zeroed last byte can stay as the terminator. */
    getSerialNum(id, serial, (int)sizeof serial - 1);
    getDevVersion(id, version, (int)sizeof version - 1);
    getLevelRange(id, &minLevel, &maxLevel);
    printf("device %d: serial %s, firmware %s, levels %d..%d\n", id, serial, version, minLevel, maxLevel);

    /* A refused wavelength is reported but sampling still goes ahead. */
    if (setWavelengthWhenReady(id, wavelength) != 0)
        fprintf(stderr, "wavelength %.1f nm refused: calibration incomplete\n", wavelength);
    setLevel(id, 0);
    setTargetSpeed(id, 50.0f);
    startSample(id);

    printf("%10s %10s %12s %10s %12s\n", "time/s", "azimuth/°", "ellipticity/°", "DOP/%", "power/nW");
    StokesRecord records[30];
    long total = 0;
    const double end = nowSeconds() + seconds;
    /* Sampling stops at the deadline or as soon as the connection status is no longer 1. */
    while (nowSeconds() < end && getConnStatus(id) == 1) {
        const int n = getStkData(id, records, 30);
        for (int i = 0; i < n; ++i, ++total) {
            PolarResult result;
            caculatePolarData(&records[i], &result);
            /* total counts every record, but only every tenth is printed. */
            if (total % 10 == 0)
                printf("%10.3f %10.3f %12.3f %10.3f %12.2f\n", result.time, result.azimuth, result.ellipticity,
                       result.dop, result.s0);
        }
        /* The loop pauses only when a poll returned nothing, so a backlog is drained without
           delay. */
        if (n == 0)
            sleepMs(20);
    }
    stopSample(id);
    printf("%ld records, real speed %.1f rev/s, level %d\n", total, getRealSpeed(id), getLevel(id));
    releaseDev();
    /* The exit code is 2 when no records came, 1 when no device was found, and 0 otherwise. */
    return total > 0 ? 0 : 2;
}
