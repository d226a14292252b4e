#pragma once
// QCustomPlot's header uses Qt's keywords (signals, slots, emit, foreach), which this
// program switches off; they are lent to it for the include only.

#ifdef QT_NO_KEYWORDS
#define signals Q_SIGNALS
#define slots Q_SLOTS
#define emit Q_EMIT
#define foreach Q_FOREACH
#include <qcustomplot.h>
#undef signals
#undef slots
#undef emit
#undef foreach
#else
#include <qcustomplot.h>
#endif
