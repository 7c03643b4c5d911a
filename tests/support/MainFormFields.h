#pragma once

#include "data/MainFormFields.h"

// The settings and the current item in one place, where a test or a benchmark runs the checks
// without a window or a count.
struct MainFormFields : PosSettingsFields, CurrentItem
{
};
