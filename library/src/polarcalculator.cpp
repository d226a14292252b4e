#include "polarcalculator.h"
